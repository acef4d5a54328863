#include "tavo_core/lenient.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "tavo_core/json_reader.hpp"

namespace tavo_core::lenient {

namespace {

constexpr std::size_t kMaxDepth = 127;

// Line and column (both from 1) of the byte at the offset.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const auto line_start = before.rfind('\n');
  const std::size_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return {line, column};
}

const Tree* find_at_path(const Tree& tree, const Path& path) {
  const Tree* node = &tree;
  for (const auto& key : path) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

std::string dotted(const Path& path) { return fmt::format("{}", fmt::join(path, ".")); }

}  // namespace

Result<Tree, std::string> parse_document(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return err(std::string("syntax error at line 1, column 1: a byte-order mark is not allowed"));
  }
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    auto [line, column] = line_and_column(bytes, nul);
    return err(fmt::format("syntax error at line {}, column {}: a NUL byte is not allowed", line, column));
  }
  auto tree = json_reader::read(bytes, json_reader::Options{kMaxDepth, json_reader::DeepValues::refuse, false});
  if (tree) return std::move(tree).value();
  const auto& failure = tree.error();
  if (failure.kind == json_reader::Failure::Kind::too_deep) {
    auto [line, column] = line_and_column(bytes, failure.offset);
    return err(fmt::format("nesting deeper than {} levels at line {}, column {}", kMaxDepth, line, column));
  }
  return err(failure.parser_message);
}

Tree sorted_tree(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      Tree object = Tree::object();
      for (const auto& [key, item] : value.items()) object[key] = sorted_tree(item);
      return object;
    }
    case nlohmann::json::value_t::array: {
      Tree array = Tree::array();
      for (const auto& item : value) array.push_back(sorted_tree(item));
      return array;
    }
    case nlohmann::json::value_t::null: return Tree(nullptr);
    case nlohmann::json::value_t::boolean: return Tree(value.get<bool>());
    case nlohmann::json::value_t::number_integer: return Tree(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Tree(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return Tree(value.get<double>());
    case nlohmann::json::value_t::string: return Tree(value.get<std::string>());
    case nlohmann::json::value_t::binary: return Tree::binary(value.get_binary());
    case nlohmann::json::value_t::discarded: break;
  }
  return Tree(nullptr);
}

void set_at_path(Tree& tree, const Path& path, Tree value) {
  if (path.empty()) return;
  Tree* node = &tree;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (!node->is_object()) *node = Tree::object();
    if (!node->contains(path[i])) (*node)[path[i]] = Tree::object();
    node = &(*node)[path[i]];
  }
  if (node->is_object()) (*node)[path.back()] = std::move(value);
}

void merge_valid(Tree& tree, const Path& path, const Tree& object, const CandidateCheck& check) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items()) {
    Path at = path;
    at.push_back(key);
    const Tree* current = find_at_path(tree, at);
    const bool both_objects = current != nullptr && current->is_object() && value.is_object();
    Tree candidate = tree;
    set_at_path(candidate, at, value);
    if (check(candidate)) {
      tree = std::move(candidate);
      continue;
    }
    // An object that fails whole is merged key by key over the default object.
    if (both_objects) {
      merge_valid(tree, at, value, check);
      continue;
    }
    log::warn(kLogTarget, "lenient decode: ignoring invalid value for '{}'", dotted(at));
  }
}

std::optional<Tree> parse_logged(std::string_view bytes) {
  auto parsed = parse_document(bytes);
  if (!parsed) {
    log::warn(kLogTarget, "lenient decode: unreadable JSON ({}); using defaults", parsed.error());
    return std::nullopt;
  }
  return std::move(parsed).value();
}

}  // namespace tavo_core::lenient
