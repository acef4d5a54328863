#include "tavo_app/settings/settings_file_error.hpp"

#include <fmt/format.h>

namespace tavo_app::settings {

std::string SettingsFileError::text() const {
  if (kind == Kind::json) return fmt::format("JSON error: {}", json_error);
  return fmt::format("I/O error: {}", io_error.message());
}

}  // namespace tavo_app::settings
