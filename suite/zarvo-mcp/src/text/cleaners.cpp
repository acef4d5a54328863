#include "text/cleaners.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <functional>

namespace zarvo_mcp::text {
namespace {

bool is_control(std::int32_t c) { return (c >= 0 && c <= 31) || (c >= 127 && c <= 159); }

// Calls `each` with every character's code point (negative for an invalid sequence) and bytes;
// stops when it returns false.
void for_each_char(std::string_view text, const std::function<bool(std::int32_t, std::string_view)>& each) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (!each(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)))) return;
  }
}

void append_unit_escape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

std::string replace_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](std::int32_t c, std::string_view bytes) {
    if (is_control(c)) {
      out += ' ';
    } else {
      out += bytes;
    }
    return true;
  });
  return out;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t n = 0;
  for_each_char(text, [&](std::int32_t, std::string_view bytes) {
    if (n == count) return false;
    out += bytes;
    ++n;
    return true;
  });
  return out;
}

std::string strip_control_chars(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t n = 0;
  for_each_char(text, [&](std::int32_t c, std::string_view bytes) {
    if (is_control(c)) return true;
    if (n == count) return false;
    out += bytes;
    ++n;
    return true;
  });
  return out;
}

std::string file_name_part(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t n = 0;
  for_each_char(text, [&](std::int32_t c, std::string_view) {
    if (n == count) return false;
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    out += kept ? static_cast<char>(c) : '_';
    ++n;
    return true;
  });
  return out;
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for_each_char(text, [&](std::int32_t c, std::string_view) {
    switch (c) {
      case '"': out += "\\\""; return true;
      case '\\': out += "\\\\"; return true;
      case '\b': out += "\\b"; return true;
      case '\t': out += "\\t"; return true;
      case '\n': out += "\\n"; return true;
      case '\f': out += "\\f"; return true;
      case '\r': out += "\\r"; return true;
      default: break;
    }
    if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else if (c < 0) {
      append_unit_escape(out, 0xFFFD);
    } else if (c > 0xFFFF) {
      const auto v = static_cast<unsigned>(c) - 0x10000;
      append_unit_escape(out, 0xD800 + (v >> 10));
      append_unit_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_unit_escape(out, static_cast<unsigned>(c));
    }
    return true;
  });
  return out + "\"";
}

std::vector<std::string> json_member_texts(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<std::string> out;
  out.reserve(members.size());
  for (const auto& [key, value] : members) out.push_back(json_quote(key) + ": " + json_quote(value));
  return out;
}

}  // namespace zarvo_mcp::text
