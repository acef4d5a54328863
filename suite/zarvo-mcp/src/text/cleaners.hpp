#pragma once
// Text cleaners for suite texts that the server shows, cuts or puts into file names. A control
// character is a code point 0-31 or 127-159; counts are in characters (code points), not bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo_mcp::text {

// Every control character becomes one space.
std::string replace_control_chars(std::string_view text);
// The first `count` characters; never cuts inside one.
std::string first_chars(std::string_view text, std::size_t count);
// Control characters dropped, then the first `count` of the rest.
std::string strip_control_chars(std::string_view text, std::size_t count);
// Of the first `count` characters, ASCII letters, digits, "-", "." and "_" stay and every other
// character becomes "_".
std::string file_name_part(std::string_view text, std::size_t count);

// The text as a pure-ASCII JSON string literal: short escapes for \b \t \n \f \r, \" and \\,
// \uXXXX (surrogate pairs above U+FFFF) for everything outside 32-126.
std::string json_quote(std::string_view text);
// "key": "value" for each pair, quoted by json_quote, for JSON lines written by hand.
std::vector<std::string> json_member_texts(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace zarvo_mcp::text
