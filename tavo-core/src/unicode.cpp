#include "tavo_core/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavo_core::unicode {
namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The character starting at byte `i`; advances `i`. Invalid sequences give a negative value.
UChar32 next_char(std::string_view text, std::int32_t& i) {
  UChar32 c = 0;
  U8_NEXT(bytes_of(text), i, static_cast<std::int32_t>(text.size()), c);
  return c;
}

// The character ending before byte `i`; moves `i` back to its start.
UChar32 previous_char(std::string_view text, std::int32_t& i) {
  UChar32 c = 0;
  U8_PREV(bytes_of(text), 0, i, c);
  return c;
}

bool is_white_space_char(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

bool is_white_space(char32_t c) { return is_white_space_char(static_cast<UChar32>(c)); }

std::string_view trim_end(std::string_view text) {
  auto end = static_cast<std::int32_t>(text.size());
  while (end > 0) {
    std::int32_t i = end;
    if (!is_white_space_char(previous_char(text, i))) break;
    end = i;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view text) {
  auto size = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < size) {
    std::int32_t i = begin;
    if (!is_white_space_char(next_char(text, i))) break;
    begin = i;
  }
  return trim_end(text.substr(static_cast<std::size_t>(begin)));
}

bool contains_white_space(std::string_view text) {
  auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    if (is_white_space_char(next_char(text, i))) return true;
  }
  return false;
}

std::string to_lower(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::size_t char_count(std::string_view text) {
  auto size = static_cast<std::int32_t>(text.size());
  std::size_t n = 0;
  for (std::int32_t i = 0; i < size; ++n) next_char(text, i);
  return n;
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  auto size = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  for (std::size_t taken = 0; taken < n && i < size; ++taken) next_char(text, i);
  return text.substr(0, static_cast<std::size_t>(i));
}

// An invalid sequence stands for one U+FFFD, a single unit.
std::size_t utf16_length(std::string_view text) {
  auto size = static_cast<std::int32_t>(text.size());
  std::size_t units = 0;
  for (std::int32_t i = 0; i < size;) units += next_char(text, i) > 0xFFFF ? 2 : 1;
  return units;
}

std::string_view first_utf16_units(std::string_view text, std::size_t n) {
  auto size = static_cast<std::int32_t>(text.size());
  std::size_t units = 0;
  std::int32_t end = 0;
  while (end < size) {
    std::int32_t i = end;
    std::size_t width = next_char(text, i) > 0xFFFF ? 2 : 1;
    if (units + width > n) break;
    units += width;
    end = i;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

bool is_valid_utf8(std::string_view bytes) {
  auto size = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < size;) {
    // Runs of ASCII, nearly all stored text, are passed eight bytes at a time; the decoder
    // takes over at the first byte with its high bit set.
    if (size - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) < 0x80) {
      ++i;
      continue;
    }
    if (next_char(bytes, i) < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  const auto size = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < size;) {
    const std::int32_t start = i;
    if (next_char(bytes, i) < 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace tavo_core::unicode
