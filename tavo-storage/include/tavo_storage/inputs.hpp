#pragma once
// Inputs of the catalog writes as the commands decode them.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/records.hpp"

namespace tavo_storage {

// A project to create or change.
struct ProjectInput {
  std::string client_id;
  std::string name;
  std::optional<std::string> project_description;
  std::optional<double> hourly_rate;
  bool billable_default = true;
  std::int32_t rounding_increment_minutes = 0;
  std::optional<tavo_core::RoundingMode> rounding_mode;
  std::optional<tavo_core::BudgetType> budget_type;
  double budget_amount = 0;
  std::optional<tavo_core::BudgetPeriod> budget_period;
};

// Copies the input onto a project being created or changed; the id, client, active flag, suite
// engagement and time stamps are the caller's. A rounding mode needs an increment of at least 2
// minutes; without a budget type there is no amount and no period.
void apply_input(const ProjectInput& input, tavo_core::Project& project);

}  // namespace tavo_storage
