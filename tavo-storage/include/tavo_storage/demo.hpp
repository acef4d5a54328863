#pragma once
// The demo data set: four clients with one project each and twenty-five finished entries (two
// of them invoiced), with German and English texts. Demo seeding creates the rows through the
// store's ordinary writes; local times are wall-clock times in Europe/Berlin.

#include <array>
#include <optional>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_storage::demo {

struct DemoClient {
  std::string_view client_name;
  std::string_view color;
  double client_rate = 0;
  std::string_view project_de;
  std::string_view project_en;
  std::string_view description_de;
  std::string_view description_en;
  double project_rate = 0;
  double budget_amount = 0;
  std::optional<tavo_core::BudgetType> budget_type;
  std::optional<tavo_core::BudgetPeriod> budget_period;
};

struct LocalTime {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
};

struct DemoEntry {
  std::string_view description_de;
  std::string_view description_en;
  std::size_t client_index = 0;
  std::optional<std::string_view> invoice_ref;
  LocalTime start;
  LocalTime end;
  bool billable = true;
};

const std::array<DemoClient, 4>& demo_catalog();
const std::array<DemoEntry, 25>& demo_entries();

// The Berlin wall-clock time in UTC; 1970-01-01 00:00:00 UTC for a time that does not exist
// (an impossible date, hour 24, minute 60, or a time skipped by the clock change).
tavo_core::Instant demo_time(int year, unsigned month, unsigned day, unsigned hour, unsigned minute);

}  // namespace tavo_storage::demo
