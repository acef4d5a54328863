#pragma once
// The plain records of the application data: time entries, clients, projects, webhooks and
// their deliveries, activity samples and saved filters, with the enumerations behind their
// stored texts. The store reads and writes them as rows; the calculations read them. Nothing
// here but tavo_core's Instant and the standard library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavo_core/instant.hpp"

namespace tavo_core {

// A stored value that did not fit its field: a time stamp text that does not parse, or a whole
// number outside the field's range.
using KeptValue = std::variant<std::string, std::int64_t>;
// Such values by column name. While the field stays absent, the row writer stores the kept
// value back unchanged, so reading and saving a record never loses what was stored; a writer
// that means to clear such a field erases its entry here too.
using KeptValues = std::map<std::string, KeptValue, std::less<>>;

struct TimeEntry {
  std::string id;
  std::optional<std::string> client_id;
  std::optional<std::string> project_id;
  std::optional<std::string> entry_description;
  // Absent when the stored time stamp text cannot be read.
  std::optional<Instant> start_time;
  std::optional<Instant> end_time;
  // Whole minutes from start to end. Absent only when the stored number does not fit 32 bits.
  std::optional<std::int32_t> duration;
  bool is_running = false;
  bool is_manual = false;
  bool billable = true;
  // The invoice that covers the entry; a non-empty value marks the entry invoiced.
  std::optional<std::string> zg_invoice_ref;
  // The amount fixed when the entry was invoiced.
  std::optional<double> frozen_earnings;
  std::optional<std::string> notes;
  // Last sign of life of a running entry.
  std::optional<Instant> last_heartbeat;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
  KeptValues kept;
};

// Whether an invoice covers the entry (a non-empty invoice reference).
inline bool is_invoiced(const TimeEntry& entry) { return entry.zg_invoice_ref && !entry.zg_invoice_ref->empty(); }

struct Client {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> currency_code;
  double hourly_rate = 0;
  std::int32_t rounding_increment_minutes = 0;
  // The stored text: "up", "down" or "nearest" give a mode; anything else gives none.
  std::optional<std::string> rounding_mode;
  std::optional<std::string> color;
  // False when the client is archived.
  bool is_active = true;
  // The suite organisation the client is linked to.
  std::optional<std::string> zg_org_id;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
  KeptValues kept;
};

struct Project {
  std::string id;
  // Empty when the stored client is NULL.
  std::string client_id;
  std::optional<std::string> name;
  double hourly_rate = 0;
  bool is_active = true;
  std::int32_t rounding_increment_minutes = 0;
  std::optional<std::string> rounding_mode;
  // "hours" or "money"; anything else means no budget.
  std::optional<std::string> budget_type;
  // Hours or money, by budget_type.
  double budget_amount = 0;
  // "monthly" or "total"; anything else means none.
  std::optional<std::string> budget_period;
  std::optional<std::string> project_description;
  // Whether new time entries of the project are billable.
  bool billable_default = true;
  // The suite engagement the project is linked to.
  std::optional<std::string> zg_engagement_id;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
  KeptValues kept;
};

struct WebhookConfig {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> url;
  // Subscribed event names, separated by commas.
  std::optional<std::string> events;
  bool is_active = true;
  std::int32_t retry_attempts = 3;
  // Milliseconds.
  std::int32_t timeout = 30000;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
  // A signing secret carried over by the macOS import; never read from or written to the table.
  std::optional<std::string> secret;
  KeptValues kept;
};

struct WebhookDelivery {
  std::string id;
  std::optional<std::string> webhook_id;
  std::optional<std::string> event;
  std::optional<std::string> payload;
  std::optional<std::string> response_body;
  std::optional<std::int32_t> response_code;
  // The stored text: "pending", "delivered", "retrying" or "failed" give a status.
  std::optional<std::string> status;
  std::int32_t attempts = 0;
  std::optional<Instant> created_at;
  std::optional<Instant> last_attempt_at;
  std::optional<Instant> next_retry_at;
  KeptValues kept;
};

struct ActivitySample {
  std::int64_t id = 0;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> app_name;
  std::optional<std::string> window_title;
  // Absent when the stored time stamp text cannot be read.
  std::optional<Instant> timestamp;
};

struct SavedFilterRow {
  std::string id;
  std::string name;
  std::string chip;
  std::string query;
  std::optional<std::string> client_id;
  std::string period;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
};

// The enumerations behind the stored texts of the records above, each with its texts in
// ordinal order.
enum class RoundingMode : std::uint8_t { up = 0, down = 1, nearest = 2 };
enum class BudgetType : std::uint8_t { hours = 0, money = 1 };
enum class BudgetPeriod : std::uint8_t { monthly = 0, total = 1 };
enum class DeliveryStatus : std::uint8_t { pending = 0, delivered = 1, retrying = 2, failed = 3 };

inline constexpr std::array<std::string_view, 3> rounding_mode_texts = {"up", "down", "nearest"};
inline constexpr std::array<std::string_view, 2> budget_type_texts = {"hours", "money"};
inline constexpr std::array<std::string_view, 2> budget_period_texts = {"monthly", "total"};
inline constexpr std::array<std::string_view, 4> delivery_status_texts = {"pending", "delivered", "retrying",
                                                                          "failed"};

inline std::string_view stored_text(RoundingMode m) { return rounding_mode_texts[static_cast<std::size_t>(m)]; }
inline std::string_view stored_text(BudgetType t) { return budget_type_texts[static_cast<std::size_t>(t)]; }
inline std::string_view stored_text(BudgetPeriod p) { return budget_period_texts[static_cast<std::size_t>(p)]; }
inline std::string_view stored_text(DeliveryStatus s) { return delivery_status_texts[static_cast<std::size_t>(s)]; }

namespace records_detail {
template <class E, std::size_t N>
std::optional<E> value_of(const std::array<std::string_view, N>& texts, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == *text) return static_cast<E>(i);
  }
  return std::nullopt;
}
}  // namespace records_detail

// The value whose stored text equals the text exactly (case counts); nothing for any other
// text and for no text.
inline std::optional<RoundingMode> rounding_mode_of(const std::optional<std::string>& text) {
  return records_detail::value_of<RoundingMode>(rounding_mode_texts, text);
}
inline std::optional<BudgetType> budget_type_of(const std::optional<std::string>& text) {
  return records_detail::value_of<BudgetType>(budget_type_texts, text);
}
inline std::optional<BudgetPeriod> budget_period_of(const std::optional<std::string>& text) {
  return records_detail::value_of<BudgetPeriod>(budget_period_texts, text);
}
inline std::optional<DeliveryStatus> delivery_status_of(const std::optional<std::string>& text) {
  return records_detail::value_of<DeliveryStatus>(delivery_status_texts, text);
}

}  // namespace tavo_core
