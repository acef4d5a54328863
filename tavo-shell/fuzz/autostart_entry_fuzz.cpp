// libFuzzer target over the reading of autostart entries and the writing of Exec lines: any
// file text is read without fault, and any program path and argument written into an entry
// reads back as the same argument list.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavo_shell/plugins/desktop_entry.hpp"

namespace {

std::vector<std::string> read_back(const std::string& text) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) __builtin_trap();
  gchar* exec = g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr);
  if (!exec) __builtin_trap();
  gchar** argv = nullptr;
  const gboolean parsed = g_shell_parse_argv(exec, nullptr, &argv, nullptr);
  g_free(exec);
  if (!parsed) __builtin_trap();
  // The launcher then turns each "%%" back into "%" (the field codes' own escape).
  std::vector<std::string> words;
  for (gchar** a = argv; *a; ++a) {
    std::string word;
    for (const char* p = *a; *p; ++p) {
      word.push_back(*p);
      if (p[0] == '%' && p[1] == '%') ++p;
    }
    words.push_back(std::move(word));
  }
  g_strfreev(argv);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)tavo_shell::desktop_entry::starts_at_login(text);

  // The same bytes as a program path and one argument (split at the first NUL; a NUL cannot
  // be in either, and the key-file reader takes only UTF-8).
  const auto nul = text.find('\0');
  const std::string program = "/" + text.substr(0, nul);
  const std::string arg = nul == std::string::npos ? std::string("--background") : text.substr(nul + 1);
  if (arg.find('\0') != std::string::npos || !g_utf8_validate(program.data(), -1, nullptr) ||
      !g_utf8_validate(arg.data(), static_cast<gssize>(arg.size()), nullptr) || arg == "%u" || arg == "%U" ||
      arg == "%f" || arg == "%F")
    return 0;
  tavo_shell::desktop_entry::Entry entry;
  entry.name = "Tavo";
  entry.exec = program;
  entry.args = {arg};
  if (read_back(tavo_shell::desktop_entry::render(entry)) != std::vector<std::string>{program, arg}) __builtin_trap();
  return 0;
}
