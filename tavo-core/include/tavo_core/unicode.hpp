#pragma once
// Unicode text helpers on UTF-8 strings. Invalid UTF-8 sequences count as one character
// each and are never treated as white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo_core::unicode {

// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);
// The text without White_Space characters at either end.
std::string_view trim(std::string_view text);
// The text without White_Space characters at its end.
std::string_view trim_end(std::string_view text);
// True when any White_Space character occurs in the text.
bool contains_white_space(std::string_view text);
// The full lower-case mapping of every character (not only ASCII; "ß" stays "ß").
std::string to_lower(std::string_view text);
// The number of characters (code points).
std::size_t char_count(std::string_view text);
// The first `n` characters (the whole text when it has fewer).
std::string_view first_chars(std::string_view text, std::size_t n);
// The length in UTF-16 code units (characters outside the Basic Multilingual Plane count 2).
std::size_t utf16_length(std::string_view text);
// The longest run of whole characters from the start that fits in `n` UTF-16 code units.
std::string_view first_utf16_units(std::string_view text, std::size_t n);
// True when the bytes form valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
// The bytes as valid UTF-8: each invalid sequence becomes U+FFFD; valid text comes back as it is.
std::string to_valid_utf8(std::string_view bytes);
// Appends the code point's UTF-8 bytes (the caller keeps to scalar values, no surrogates).
void append_utf8(std::string& out, char32_t code);
// The text with A to Z lower-cased and every other byte kept, whatever the process locale.
std::string ascii_lower(std::string_view text);

}  // namespace tavo_core::unicode
