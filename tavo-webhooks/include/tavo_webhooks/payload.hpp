#pragma once
// The body of every webhook delivery: an envelope of data, event and timestamp, written
// pretty with every object's members in byte order of their keys, carrying the changed row
// and the amounts of the moment it is built. Amounts and related rows come from a data source.
// Pure apart from the data source's reads and the log; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/webhook_event.hpp"

namespace tavo_webhooks::payload {

struct ProjectUpdate {
  tavo_core::Project project;  // after the change
  std::string old_name;
  std::string old_description;
  double old_hourly_rate = 0;
};

struct ClientUpdate {
  tavo_core::Client client;  // after the change
  std::string old_name;
  std::string old_color;
  double old_hourly_rate = 0;
};

// What one event carries into its body.
using WebhookData = std::variant<tavo_core::TimeEntry, tavo_core::Project, ProjectUpdate, tavo_core::Client, ClientUpdate>;

struct EntryBilling {
  std::string currency;
  double hourly_rate = 0;  // the effective rate
  double earnings = 0;
  std::int64_t billed_minutes = 0;
  double billed_earnings = 0;
};

struct MonthTotals {
  double hours = 0;
  double earned = 0;
};

// Related rows and amounts, read afresh for every body. Never fails: what it cannot read it
// gives as not found or zero. Shared; any thread.
class WebhookDataSource {
 public:
  virtual ~WebhookDataSource() = default;
  virtual std::optional<tavo_core::Client> client(std::string_view id) const = 0;
  virtual std::optional<tavo_core::Project> project(std::string_view id) const = 0;
  virtual std::int32_t project_total_minutes(std::string_view project_id) const = 0;
  virtual EntryBilling entry_billing(const tavo_core::TimeEntry& entry, tavo_core::Instant at) const = 0;
  virtual MonthTotals month_totals(tavo_core::Instant at) const = 0;
};

inline constexpr char kNonFinite[] = "JSON serialization failed: non-finite number";

// The event's body at the instant; the log line's text when a number in it is not finite (the
// delivery is then not sent: a receiver never gets a body without its data).
tavo_core::Result<std::string, std::string> build_payload(tavo_core::WebhookEvent event, const WebhookData& data,
                                                          const WebhookDataSource& source, tavo_core::Instant at);

// {"event":"test","message":"Test webhook delivery from Tavo","timestamp":<seconds>} with the
// instant in seconds to the microsecond.
std::string build_test_payload(tavo_core::Instant at);

// The text of a body's top-level "timestamp" when it is a text.
std::optional<std::string> payload_timestamp(std::string_view body);

struct JsonWriteError {
  std::string text = "Invalid number value (NaN or infinity) in JSON write";
};

// Appends the value in the body's form: members by key, "/" escaped, doubles whole below 1e15
// without a point and never with an exponent; pretty with " : " between key and value.
tavo_core::Result<void, JsonWriteError> write_json(const nlohmann::json& value, bool pretty, std::string& out);

// RFC 3339 in UTC to the whole second, "Z" at the end; empty text for none.
std::string time_text(const std::optional<tavo_core::Instant>& at);

}  // namespace tavo_webhooks::payload
