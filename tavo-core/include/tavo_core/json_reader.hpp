#pragma once
// The one reader of JSON text into a tree, for every JSON text that comes from outside: files,
// the suite store's columns, payloads read back. Strict JSON only: no comments, no byte-order
// mark, nothing but white space after the value, and a NUL byte anywhere is an error (the
// parser alone would take it for the end of the text and ignore what follows). Includes the JSON library: for
// source files only.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace tavo_core::json_reader {

// Objects keep their keys in ascending byte order.
using Tree = nlohmann::json;

enum class DeepValues {
  refuse,  // a text with more arrays and objects open at once than the limit is refused
  // The value that goes past the limit is read to its end without being kept, and a marker
  // stands in its place: only a reader that then decodes the marker refuses it, so members a
  // record skips never count against the limit.
  mark,
};

struct Options {
  std::size_t max_depth = 127;  // arrays and objects open at once
  DeepValues deep_values = DeepValues::refuse;
  bool refuse_duplicate_keys = false;  // otherwise the last value of a repeated key wins
};

struct Failure {
  enum class Kind { syntax, too_deep, duplicate_key };
  Kind kind = Kind::syntax;
  std::string parser_message;  // the JSON library's text, for syntax
  std::string key;             // the repeated key, for duplicate_key
  std::size_t offset = 0;      // of the byte at which reading stopped (0-based)
  bool at_end = false;         // the text ended before the value did
};

Result<Tree, Failure> read(std::string_view text, const Options& options = {});

// Whether the value is the stand-in for a value beyond the depth limit (DeepValues::mark).
bool is_too_deep(const Tree& value);

}  // namespace tavo_core::json_reader
