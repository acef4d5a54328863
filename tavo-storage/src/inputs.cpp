#include "tavo_storage/inputs.hpp"

namespace tavo_storage {

void apply_input(const ProjectInput& input, tavo_core::Project& project) {
  project.name = input.name;
  project.project_description =
      input.project_description && !input.project_description->empty() ? input.project_description : std::nullopt;
  project.hourly_rate = input.hourly_rate.value_or(0);
  project.billable_default = input.billable_default;
  project.rounding_increment_minutes = input.rounding_increment_minutes;
  project.rounding_mode = input.rounding_increment_minutes >= 2 && input.rounding_mode
                              ? std::optional<std::string>(stored_text(*input.rounding_mode))
                              : std::nullopt;
  if (!input.budget_type) {
    project.budget_type = std::nullopt;
    project.budget_amount = 0;
    project.budget_period = std::nullopt;
  } else {
    project.budget_type = std::string(stored_text(*input.budget_type));
    project.budget_amount = input.budget_amount;
    project.budget_period =
        input.budget_period ? std::optional<std::string>(stored_text(*input.budget_period)) : std::nullopt;
  }
}

}  // namespace tavo_storage
