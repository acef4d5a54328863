#pragma once
// The one JSON string escaper of the application's own writers (the compact record text and
// the indented files): quotes, backslashes and control characters escaped, the short forms
// where JSON has them ("\n", "\t", ...) and "\u00xx" with lower-case digits otherwise; every
// other byte is copied, so well-formed UTF-8 passes through unchanged. Checking the text is
// UTF-8 is the caller's: the two writers treat other bytes differently.

#include <string>
#include <string_view>

namespace tavo_app::json_escape {

// Appends `text` as a quoted JSON string.
void append_string(std::string& out, std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view text);

}  // namespace tavo_app::json_escape
