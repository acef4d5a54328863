#include "tavo_app/settings/enums.hpp"

#include "json_fields.hpp"

namespace tavo_app::settings {

std::string json_kind(const tavo_core::lenient::Tree& value) { return json_fields::describe(value); }

}  // namespace tavo_app::settings
