#pragma once
// Codex's config.toml read line by line, enough to find where a table or key is defined: table
// headers with their key path (bare, "basic" and 'literal' parts, blanks around dots, a comment
// behind), key lines with their key path, and the lines a value spills over to (multi-line
// strings, arrays). The file is never re-written from this reading: lines are kept or dropped.

#include <string>
#include <string_view>
#include <vector>

namespace zarvo_mcp::setup::installer::toml {

struct Line {
  enum class Kind {
    Other,        // blank, a comment, or nothing this reader understands
    Header,       // [a.b]
    ArrayHeader,  // [[a.b]]: never one of the tables looked for
    Key,          // a.b = value
    Continued,    // a line of a value begun on an earlier line
  };
  Kind kind = Kind::Other;
  // Header: the table's path; Key: the key's path under the current table. A header that
  // cannot be read has an empty path and matches nothing.
  std::vector<std::string> path{};
  // Key: the text after "=", as written.
  std::string_view value{};
  // Key: the value goes on past this line.
  bool spans_lines = false;
};

// One entry per line of `lines` (split at line feeds; a carriage return before it stays in the
// line and counts as blank space).
std::vector<Line> read_lines(const std::vector<std::string_view>& lines);

}  // namespace zarvo_mcp::setup::installer::toml
