#include "tavo_app/ipc/diagnostic.hpp"

#include <fmt/format.h>

namespace tavo_app {

std::string diagnostic_record(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields) {
  if (fields.empty()) return std::string(name);
  std::string out = std::string(name) + " { ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out += fmt::format("{}{}: {}", i ? ", " : "", fields[i].first, fields[i].second);
  }
  return out + " }";
}

std::string diagnostic_tuple(std::string_view name, std::string_view value) {
  return fmt::format("{}({})", name, value);
}

std::string diagnostic_list(const std::vector<std::string>& items) {
  return fmt::format("[{}]", fmt::join(items, ", "));
}

std::string diagnostic_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace tavo_app
