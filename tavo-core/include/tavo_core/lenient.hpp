#pragma once
// Lenient reading of the JSON files the application keeps for itself. A file that does not
// parse gives the record's defaults; a file that parses keeps every value that decodes and
// puts the default in place of each one that does not, with one warning per replaced value.
// A hand-edited file with a typo in one value costs the user only that value.

#include <nlohmann/json.hpp>

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/result.hpp"

namespace tavo_core::lenient {

inline constexpr std::string_view kLogTarget = "tavo_core::lenient";

// Whether a whole candidate tree decodes strictly.
using CandidateCheck = std::function<bool(const Tree&)>;

// A record read leniently: `T{}` is its default, `T::decode_strict` refuses any wrong value
// (absent keys take their defaults, unknown keys are skipped) and `to_json` writes the keys
// that the decoder reads, in the record's own order.
template <class T>
concept Record = std::default_initializable<T> && requires(const Tree& tree, const T& value, nlohmann::ordered_json& out) {
  { T::decode_strict(tree) } -> std::same_as<Result<T, DecodeError>>;
  to_json(out, value);
};

// Parses one JSON text strictly: no comments, no trailing commas, no byte-order mark, no NUL
// byte anywhere, only JSON white space around the value, and at most 127 levels of arrays and objects. The error
// names line and column.
Result<Tree, std::string> parse_document(std::string_view bytes);

// parse_document, logging a refused text as a warning; nothing then.
std::optional<Tree> parse_logged(std::string_view bytes);

// The same document with its object keys in byte order.
Tree sorted_tree(const nlohmann::ordered_json& value);

// Puts the value at the path, making objects along the way; an empty path changes nothing.
void set_at_path(Tree& tree, const Path& path, Tree value);

// Merges the file's object at `path` into `tree`, keeping each value whose candidate tree
// passes the check and logging each value it rejects.
void merge_valid(Tree& tree, const Path& path, const Tree& object, const CandidateCheck& check);

// Decodes a parsed document into T, value by value; never fails.
template <Record T>
T decode_tree(const Tree& parsed) {
  if (auto strict = T::decode_strict(parsed)) return std::move(strict).value();

  nlohmann::ordered_json defaults_in_order;
  to_json(defaults_in_order, T{});
  Tree merged = sorted_tree(defaults_in_order);
  if (parsed.is_object()) {
    merge_valid(merged, {}, parsed, [](const Tree& candidate) { return T::decode_strict(candidate).has_value(); });
  }
  if (auto result = T::decode_strict(merged)) return std::move(result).value();
  return T{};
}

// Decodes a file's bytes into T; never fails.
template <Record T>
T decode(std::string_view bytes) {
  auto parsed = parse_logged(bytes);
  if (!parsed) return T{};
  return decode_tree<T>(*parsed);
}

}  // namespace tavo_core::lenient
