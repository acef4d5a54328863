#pragma once
// The one writer of JSON text: the page's records, the application's own files, the suite
// store's texts and whatever else the program sends. Strings are escaped the standard way:
// the quotation mark, the backslash and the control characters with their short escapes
// ("\n", "\t", ...) or "\u00xx" in lower-case hexadecimal; every other character stands as
// its UTF-8 bytes. Bytes that are not well-formed UTF-8 are written as U+FFFD, one for each
// longest run that starts a character but does not finish it, so the text is always UTF-8.

#include <nlohmann/json_fwd.hpp>

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace tavo_core::json_writer {

struct Layout {
  bool pretty = false;          // a line per member or element, two blanks per level, ": " after keys
  bool escape_slashes = false;  // every "/" of a string (keys included) written as "\/"
  bool sort_keys = false;       // members in ascending byte order whatever order the value keeps
  bool blank_before_colon = false;  // pretty members as "key" : value
  bool plain_doubles = false;       // doubles as append_plain_double writes them
};

// Appends `text` as a quoted JSON string.
void append_string(std::string& out, std::string_view text, bool escape_slashes = false);

// The shortest decimal text that reads back to the same finite double, always with a fraction
// part or an exponent ("1.0", "0.25", "1e+300", "123456789012345680000.0"); null when the
// number is not finite.
void append_double(std::string& out, double value);

// A whole number below 10^15 in magnitude without a point ("85", negative zero as "0"), any
// other as the shortest decimal that reads back to it, never with an exponent ("85.5",
// "0.0000001"); null when the number is not finite.
void append_plain_double(std::string& out, double value);

template <std::integral I>
void append_integer(std::string& out, I value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Appends the value's text; `depth` is the number of levels around it (the pretty layout's
// indentation). Nothing follows the value, no line break either. A binary value, which JSON
// text cannot hold, is written as null.
void append_value(std::string& out, const nlohmann::json& value, const Layout& layout, int depth = 0);
void append_value(std::string& out, const nlohmann::ordered_json& value, const Layout& layout, int depth = 0);

std::string to_text(const nlohmann::json& value, const Layout& layout = {});
std::string to_text(const nlohmann::ordered_json& value, const Layout& layout = {});

}  // namespace tavo_core::json_writer
