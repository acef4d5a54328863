#include "zarvo_remote/companion/sanitize_label.hpp"

#include "tavo_core/unicode.hpp"

namespace zarvo_remote::companion {

namespace {

// The length of the UTF-8 sequence that starts at `at` and its scalar value; a byte that
// starts no well-formed sequence is one character of its own (and never one of the dropped).
std::size_t next_char(std::string_view text, std::size_t at, char32_t& value) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) length = 2, c = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) length = 3, c = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07;
  value = 0xFFFD;
  if (length == 0 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 1;
    c = (c << 6) | (next & 0x3F);
  }
  value = c;
  return length;
}

bool is_dropped(char32_t c, bool allow_newline) {
  if (c <= 0x1F) return !(allow_newline && c == U'\n');
  return (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string sanitize_label(std::string_view text, std::size_t max_chars, bool allow_newline) {
  std::string kept;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size() && count < max_chars;) {
    char32_t c = 0;
    const std::size_t length = next_char(text, at, c);
    if (!is_dropped(c, allow_newline)) {
      kept.append(text.substr(at, length));
      ++count;
    }
    at += length;
  }
  return std::string(tavo_core::unicode::trim(kept));
}

}  // namespace zarvo_remote::companion
