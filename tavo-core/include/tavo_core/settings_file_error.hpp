#pragma once
// The error of reading or writing the application's own files (settings.json, state.json).

#include <string>
#include <system_error>

namespace tavo_core {

class SettingsFileError {
 public:
  enum class Kind { Message, NotFound, Io, Json };

  static SettingsFileError message(std::string text) { return {Kind::Message, std::move(text), {}}; }
  static SettingsFileError not_found(std::string what) { return {Kind::NotFound, std::move(what), {}}; }
  static SettingsFileError io(std::error_code os_error) { return {Kind::Io, {}, os_error}; }
  // `reader_error` is the JSON reader's error text.
  static SettingsFileError json(std::string reader_error) { return {Kind::Json, std::move(reader_error), {}}; }

  Kind kind() const { return kind_; }
  // The message, the missing thing or the JSON reader's error; empty for an I/O error.
  const std::string& text() const { return text_; }
  std::error_code os_error() const { return os_error_; }

  // The display text: the message itself, "not found: ...", "I/O error: ..." or "JSON error: ...".
  std::string fmt() const;

 private:
  SettingsFileError(Kind kind, std::string text, std::error_code os_error)
      : kind_(kind), text_(std::move(text)), os_error_(os_error) {}

  Kind kind_;
  std::string text_;
  std::error_code os_error_;
};

}  // namespace tavo_core
