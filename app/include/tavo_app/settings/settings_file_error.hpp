#pragma once
// The error of a failed save of settings.json or state.json.

#include <string>
#include <system_error>

namespace tavo_app::settings {

struct SettingsFileError {
  enum class Kind { io, json };
  Kind kind = Kind::io;
  std::error_code io_error;  // the operating system's error (Kind::io)
  std::string json_error;    // the writer's error (Kind::json)

  static SettingsFileError io(std::error_code error) { return {Kind::io, error, {}}; }
  static SettingsFileError json(std::string error) { return {Kind::json, {}, std::move(error)}; }

  // "I/O error: ..." or "JSON error: ...".
  std::string text() const;
};

}  // namespace tavo_app::settings
