#pragma once
// Rows of the application store as plain records. The core calculations read them too,
// so this header depends on nothing but tavo_core's Instant.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"

namespace tavo_storage {

struct TimeEntry {
  std::string id;
  std::optional<std::string> client_id;
  std::optional<std::string> project_id;
  std::optional<std::string> entry_description;
  // Absent when the stored time stamp text cannot be read.
  std::optional<tavo_core::Instant> start_time;
  std::optional<tavo_core::Instant> end_time;
  // Whole minutes, set when the entry is stopped.
  std::optional<std::int32_t> duration;
  bool is_running = false;
  bool is_manual = false;
  bool billable = true;
  // The invoice that covers the entry.
  std::optional<std::string> zg_invoice_ref;
  // The amount fixed when the entry was invoiced.
  std::optional<double> frozen_earnings;
};

struct Client {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> currency_code;
  double hourly_rate = 0;
  std::int32_t rounding_increment_minutes = 0;
  // The stored text: "up", "down" or "nearest" give a mode; anything else gives none.
  std::optional<std::string> rounding_mode;
};

struct Project {
  std::string id;
  std::string client_id;
  std::optional<std::string> name;
  double hourly_rate = 0;
  bool is_active = true;
  std::int32_t rounding_increment_minutes = 0;
  std::optional<std::string> rounding_mode;
  // "hours" or "money"; anything else means no budget.
  std::optional<std::string> budget_type;
  double budget_amount = 0;
  // "monthly" or "total"; anything else means none.
  std::optional<std::string> budget_period;
};

struct ActivitySample {
  std::int64_t id = 0;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> app_name;
  std::optional<std::string> window_title;
  // Absent when the stored time stamp text cannot be read.
  std::optional<tavo_core::Instant> timestamp;
};

}  // namespace tavo_storage
