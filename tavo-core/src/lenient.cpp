#include "tavo_core/lenient.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace tavo_core::lenient {

namespace {

constexpr std::size_t kMaxDepth = 127;

// Builds the tree from the parser's events. nlohmann's own builder accepts any depth, so
// this one stops the parse at the first array or object beyond the limit.
class TreeBuilder final : public nlohmann::json_sax<Tree> {
 public:
  bool null() override { return put(Tree(nullptr)); }
  bool boolean(bool value) override { return put(Tree(value)); }
  bool number_integer(number_integer_t value) override { return put(Tree(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Tree(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Tree(value)); }
  bool string(string_t& value) override { return put(Tree(std::move(value))); }
  bool binary(binary_t& value) override { return put(Tree::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Tree::object()); }
  bool key(string_t& key) override {
    key_ = std::move(key);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Tree::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }
  Tree take() { return std::move(root_); }

 private:
  // Places a value in the current container (the last value of a repeated key wins).
  Tree* place(Tree value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Tree& container = *stack_.back();
    if (container.is_object()) {
      Tree& slot = container[key_];
      slot = std::move(value);
      return &slot;
    }
    container.push_back(std::move(value));
    return &container.back();
  }
  bool put(Tree value) {
    place(std::move(value));
    return true;
  }
  bool open(Tree container) {
    if (stack_.size() >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  Tree root_;
  std::vector<Tree*> stack_;
  std::string key_;
  std::string error_;
  bool too_deep_ = false;
};

// Line and column (both from 1) of the first bracket that opens a level beyond the limit.
// The text before it has parsed, so strings are well formed there.
std::pair<std::size_t, std::size_t> too_deep_position(std::string_view text) {
  std::size_t depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return {line, column};
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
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
  // JSON never holds a NUL byte, and the parser would take one for the end of the text and
  // ignore what follows it.
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    const std::string_view before = bytes.substr(0, nul);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto line_start = before.rfind('\n');
    const auto column = nul - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return err(fmt::format("syntax error at line {}, column {}: a NUL byte is not allowed", line, column));
  }
  TreeBuilder builder;
  bool parsed = Tree::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::json::input_format_t::json,
                                /*strict=*/true, /*ignore_comments=*/false);
  if (builder.too_deep()) {
    auto [line, column] = too_deep_position(bytes);
    return err(fmt::format("nesting deeper than {} levels at line {}, column {}", kMaxDepth, line, column));
  }
  if (!parsed) return err(builder.error());
  return builder.take();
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
