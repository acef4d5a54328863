#pragma once
// Desktop Entry files (freedesktop.org): the application's launcher entry, which also
// declares its link schemes as x-scheme-handler types, and the XDG autostart entry.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_shell::desktop_entry {

struct Entry {
  std::string name;
  std::string comment;
  std::filesystem::path exec;        // the program
  std::vector<std::string> args;     // its arguments; "%u" stays a field code
  std::string icon;
  std::vector<std::string> schemes;  // MimeType=x-scheme-handler/<scheme>;...
  bool no_display = false;
};

// A value as the key file stores it on one line: "\\", "\n", "\r" and "\t" take a backslash.
std::string escape_value(std::string_view text);
// A stored value as the key file reads it: "\s", "\n", "\t", "\r" and "\\"; any other
// backslash stays as written.
std::string unescape_value(std::string_view raw);
// One Exec word in double quotes: `"`, `` ` ``, `$` and `\` take a backslash and a literal "%"
// is doubled, so it is no field code. The key file's escapes (escape_value) come on top.
std::string exec_quoted(std::string_view word);

// The Exec value: each word quoted where needed and escaped as desktop entries require, so
// the launcher passes the same argument list (no shell interprets it).
std::string exec_line(const std::filesystem::path& program, const std::vector<std::string>& args);
// The whole file text.
std::string render(const Entry& entry);

// Whether the desktop starts an autostart entry with this text at login: a key file with an
// application to run (Type=Application, an Exec line) that is neither Hidden nor switched off
// with X-GNOME-Autostart-enabled=false.
bool starts_at_login(std::string_view text);

// $XDG_DATA_HOME/applications (else ~/.local/share/applications).
std::filesystem::path user_applications_dir();
// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart).
std::filesystem::path user_autostart_dir();

// Writes the launcher entry <applications>/<file_name> atomically, so the desktop routes the
// entry's schemes to the program.
tavo_core::Result<void, std::error_code> install(const std::filesystem::path& dir, std::string_view file_name, const Entry& entry);

}  // namespace tavo_shell::desktop_entry
