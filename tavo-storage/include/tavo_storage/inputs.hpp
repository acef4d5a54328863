#pragma once
// Inputs of the catalog writes as the commands decode them.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_storage/models.hpp"

namespace tavo_storage {

// A project to create or change.
struct ProjectInput {
  std::string client_id;
  std::string name;
  std::optional<std::string> project_description;
  std::optional<double> hourly_rate;
  bool billable_default = true;
  std::int32_t rounding_increment_minutes = 0;
  std::optional<RoundingMode> rounding_mode;
  std::optional<BudgetType> budget_type;
  double budget_amount = 0;
  std::optional<BudgetPeriod> budget_period;
};

}  // namespace tavo_storage
