#include "tavo_core/settings_file_error.hpp"

#include <fmt/format.h>

namespace tavo_core {

std::string SettingsFileError::fmt() const {
  switch (kind_) {
    case Kind::Message:
      return text_;
    case Kind::NotFound:
      return fmt::format("not found: {}", text_);
    case Kind::Io:
      return fmt::format("I/O error: {}", os_error_.message());
    case Kind::Json:
      return fmt::format("JSON error: {}", text_);
  }
  return text_;
}

}  // namespace tavo_core
