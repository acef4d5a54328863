#include "zarvo_mcp/setup/installer/statusline_command.hpp"

#include <algorithm>

#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::setup::installer {
namespace {

bool is_plain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

std::string path_text(const std::filesystem::path& path) {
  // A backslash is a file-name character here: it stays, quoted.
  return tavo_core::unicode::to_valid_utf8(path.string());
}

}  // namespace

std::string shell_quote(std::string_view text) {
  if (text.empty()) return "''";
  if (std::all_of(text.begin(), text.end(), is_plain)) return std::string(text);
  return single_quote(text);
}

std::string single_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string statusline_command(const std::filesystem::path& program, const std::filesystem::path& backup,
                               const std::optional<std::filesystem::path>& container) {
  std::string command;
  if (container) command = "ZARVO_CONTAINER_DIR=" + single_quote(path_text(*container)) + " ";
  command += shell_quote(path_text(program));
  command += " statusline --chain ";
  command += shell_quote(path_text(backup));
  return command;
}

}  // namespace zarvo_mcp::setup::installer
