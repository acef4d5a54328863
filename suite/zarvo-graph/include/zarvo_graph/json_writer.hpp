#pragma once
// The suite's JSON text: the program's one writer (tavo_core/json_writer.hpp) with object
// members in ascending byte order of their keys, in two layouts. Compact with escaped slashes
// for texts stored in the suite store or passed between applications; pretty for files on disk.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace zarvo_graph {

struct JsonWriteOptions {
  bool pretty = false;          // line breaks, two blanks per level, ": " after keys
  bool escape_slashes = false;  // every "/" in a string (keys included) written as "\/"
};

inline constexpr JsonWriteOptions kCompactEscaped{.pretty = false, .escape_slashes = true};
inline constexpr JsonWriteOptions kPretty{.pretty = true, .escape_slashes = false};

// Appends the value's text to out; depth is the number of enclosing levels (0 for a top-level
// value). No line break follows the value. Non-finite doubles, which JSON cannot hold, are
// written as null.
void write_json_value(std::string& out, const nlohmann::json& value, const JsonWriteOptions& options,
                      int depth = 0);

std::string json_to_string(const nlohmann::json& value, const JsonWriteOptions& options);

}  // namespace zarvo_graph
