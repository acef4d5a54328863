#include "tavo_shell/plugins/desktop_entry.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "tavo_core/file_io.hpp"

namespace tavo_shell::desktop_entry {

namespace {

// Quoting of the Exec key: a word with a reserved character goes in double quotes, inside
// which `"`, `` ` ``, `$` and `\` get a backslash; the file format then doubles every
// backslash once more.
std::string exec_word(std::string_view word) {
  const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  const bool quote = word.empty() || word.find_first_of(reserved) != std::string_view::npos;
  if (quote) out.push_back('"');
  for (char c : word) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    out.push_back(c);
  }
  if (quote) out.push_back('"');
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\n') escaped += "\\n";
    else if (c == '%') escaped += "%%";  // a literal percent sign, not a field code
    else escaped.push_back(c);
  }
  return escaped;
}

// Values of other keys: one line, backslash escapes of the format.
std::string value(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out.push_back(c);
  }
  return out;
}

std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / fallback;
}

}  // namespace

std::string exec_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // Literal % signs are doubled; "%u" and its kin in the arguments stay field codes.
  std::string line = exec_word(program.string());
  for (const auto& arg : args) {
    line.push_back(' ');
    line += arg == "%u" || arg == "%U" || arg == "%f" || arg == "%F" ? arg : exec_word(arg);
  }
  return line;
}

std::string render(const Entry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += fmt::format("Name={}\n", value(entry.name));
  if (!entry.comment.empty()) text += fmt::format("Comment={}\n", value(entry.comment));
  text += fmt::format("Exec={}\n", exec_line(entry.exec, entry.args));
  if (!entry.icon.empty()) text += fmt::format("Icon={}\n", value(entry.icon));
  text += "Terminal=false\n";
  if (entry.no_display) text += "NoDisplay=true\n";
  if (!entry.schemes.empty()) {
    text += "MimeType=";
    for (const auto& scheme : entry.schemes) text += fmt::format("x-scheme-handler/{};", value(scheme));
    text += "\n";
  }
  return text;
}

std::filesystem::path user_applications_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share") / "applications"; }
std::filesystem::path user_autostart_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config") / "autostart"; }

tavo_core::Result<void, std::error_code> install(const std::filesystem::path& dir, std::string_view file_name, const Entry& entry) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return tavo_core::err(ec);
  return tavo_core::file_io::write_atomically(dir / std::string(file_name), render(entry));
}

}  // namespace tavo_shell::desktop_entry
