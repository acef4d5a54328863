#pragma once
// Walking UTF-8 text by characters with their byte offsets; an invalid byte is one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo_reports::utf8 {

struct Char {
  char32_t value = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

inline Char decode(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t n = 0;
  char32_t c = 0;
  if (b < 0x80) return {b, at, at + 1};
  if ((b & 0xE0) == 0xC0) { n = 2; c = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { n = 3; c = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { n = 4; c = b & 0x07; }
  else return {0xFFFD, at, at + 1};
  if (at + n > text.size()) return {0xFFFD, at, at + 1};
  for (std::size_t i = 1; i < n; ++i) {
    const auto cont = static_cast<unsigned char>(text[at + i]);
    if ((cont & 0xC0) != 0x80) return {0xFFFD, at, at + 1};
    c = (c << 6) | (cont & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are no characters either.
  const bool overlong = (n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {0xFFFD, at, at + 1};
  return {c, at, at + n};
}

inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text with every byte that starts no valid character replaced by U+FFFD.
inline std::string valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Char c = decode(text, at);
    if (c.value == 0xFFFD && c.end - c.start == 1) {
      append(out, 0xFFFD);
    } else {
      out.append(text.substr(c.start, c.end - c.start));
    }
    at = c.end;
  }
  return out;
}

}  // namespace tavo_reports::utf8
