#include "tavo_shell/plugins/desktop_entry.hpp"

#include <fmt/format.h>

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "tavo_core/file_io.hpp"

namespace tavo_shell::desktop_entry {

namespace {

// A word with a reserved character goes in double quotes; the file format then doubles every
// backslash once more.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

std::string exec_word(std::string_view word) {
  const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  // A control character always goes inside quotes: unquoted, a reader takes some of them for
  // white space (a trailing carriage return is dropped as a line end).
  const bool quote = word.empty() || word.find_first_of(reserved) != std::string_view::npos ||
                     std::any_of(word.begin(), word.end(), is_control);
  if (quote) return escape_value(exec_quoted(word));
  std::string out;
  for (char c : word) {
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out;
}

std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / fallback;
}

}  // namespace

std::string escape_value(std::string_view text) {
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

std::string unescape_value(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    const char next = raw[++i];
    switch (next) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:
        out.push_back('\\');
        out.push_back(next);
    }
  }
  return out;
}

std::string exec_quoted(std::string_view word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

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
  text += fmt::format("Name={}\n", escape_value(entry.name));
  if (!entry.comment.empty()) text += fmt::format("Comment={}\n", escape_value(entry.comment));
  text += fmt::format("Exec={}\n", exec_line(entry.exec, entry.args));
  if (!entry.icon.empty()) text += fmt::format("Icon={}\n", escape_value(entry.icon));
  text += "Terminal=false\n";
  if (entry.no_display) text += "NoDisplay=true\n";
  if (!entry.schemes.empty()) {
    text += "MimeType=";
    for (const auto& scheme : entry.schemes) text += fmt::format("x-scheme-handler/{};", escape_value(scheme));
    text += "\n";
  }
  return text;
}

bool starts_at_login(std::string_view text) {
  // Read as the desktop reads it: a file that is no key file, or has no application to run,
  // starts nothing.
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return false;
  constexpr const char* kGroup = "Desktop Entry";
  auto string_of = [&](const char* key) -> std::optional<std::string> {
    gchar* value = g_key_file_get_string(file.get(), kGroup, key, nullptr);
    if (!value) return std::nullopt;
    std::string out = value;
    g_free(value);
    return out;
  };
  if (string_of("Type") != "Application") return false;
  const auto exec = string_of("Exec");
  if (!exec || exec->find_first_not_of(" \t") == std::string::npos) return false;
  // A value that is no boolean reads as false, as in the key-file reader itself.
  auto boolean_of = [&](const char* key, bool absent) {
    if (!g_key_file_has_key(file.get(), kGroup, key, nullptr)) return absent;
    return g_key_file_get_boolean(file.get(), kGroup, key, nullptr) != FALSE;
  };
  return !boolean_of("Hidden", false) && boolean_of("X-GNOME-Autostart-enabled", true);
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
