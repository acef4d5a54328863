#include "zarvo_graph/string_list.hpp"

#include "tavo_core/json_reader.hpp"

namespace zarvo_graph {

std::vector<std::string> parse_string_list(const std::optional<std::string>& text) {
  if (!text) return {};
  auto tree = tavo_core::json_reader::read(*text);
  if (!tree || !tree->is_array()) return {};
  std::vector<std::string> out;
  out.reserve(tree->size());
  for (const auto& item : *tree) {
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace zarvo_graph
