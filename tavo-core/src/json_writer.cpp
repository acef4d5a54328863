#include "tavo_core/json_writer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tavo_core/unicode.hpp"

namespace tavo_core::json_writer {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::uint64_t zero_byte(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Whether any of the eight bytes is below 0x20, a quotation mark, a backslash or (when asked)
// a slash; bytes of 0x80 and above never count.
bool needs_escape(std::uint64_t word, bool escape_slashes) {
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
  std::uint64_t found = control | zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\'));
  if (escape_slashes) found |= zero_byte(word ^ (kOnes * '/'));
  return found != 0;
}

bool is_plain(unsigned char c, bool escape_slashes) { return c >= 0x20 && c != '"' && c != '\\' && !(escape_slashes && c == '/'); }

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escaped, sizeof escaped);
    }
  }
}

// Well-formed UTF-8 text, copied in runs.
void append_well_formed(std::string& out, std::string_view text, bool escape_slashes) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t plain = 0;  // start of the run not yet copied
  std::size_t i = 0;
  while (i < size) {
    // Runs without anything to escape, nearly all text, are passed eight bytes at a time.
    if (size - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + i, sizeof word);
      if (!needs_escape(word, escape_slashes)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(data[i]);
    if (is_plain(c, escape_slashes)) {
      ++i;
      continue;
    }
    out.append(data + plain, i - plain);
    append_escaped(out, c);
    plain = ++i;
  }
  out.append(data + plain, size - plain);
}

// The length of the well-formed character at `at`, or 0; `valid` is then how many of its
// bytes started one (at least 1), all of which one U+FFFD replaces.
std::size_t character_length(std::string_view text, std::size_t at, std::size_t& valid) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const std::size_t left = text.size() - at;
  const unsigned char c = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  }
  valid = 1;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= left) return 0;
    const bool fits = i == 1 ? p[i] >= low && p[i] <= high : p[i] >= 0x80 && p[i] <= 0xBF;
    if (!fits) return 0;
    ++valid;
  }
  return length;
}

void append_replacing(std::string& out, std::string_view text, bool escape_slashes) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (is_plain(c, escape_slashes)) out += static_cast<char>(c);
      else append_escaped(out, c);
      ++i;
      continue;
    }
    std::size_t valid = 0;
    const std::size_t length = character_length(text, i, valid);
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      i += valid;
    }
  }
}

void line_break(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

template <class Tree>
void append_tree(std::string& out, const Tree& value, const Layout& layout, int depth) {
  using Type = typename Tree::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
    case Type::binary: out += "null"; return;
    case Type::boolean: out += value.template get<bool>() ? "true" : "false"; return;
    case Type::number_unsigned: append_integer(out, value.template get<std::uint64_t>()); return;
    case Type::number_integer: append_integer(out, value.template get<std::int64_t>()); return;
    case Type::number_float:
      if (layout.plain_doubles) append_plain_double(out, value.template get<double>());
      else append_double(out, value.template get<double>());
      return;
    case Type::string: append_string(out, value.template get_ref<const std::string&>(), layout.escape_slashes); return;
    case Type::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        if (layout.pretty) line_break(out, depth + 1);
        append_tree(out, element, layout, depth + 1);
      }
      if (layout.pretty) line_break(out, depth);
      out += ']';
      return;
    }
    case Type::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      auto member = [&](std::string_view key, const Tree& item) {
        if (!first) out += ',';
        first = false;
        if (layout.pretty) line_break(out, depth + 1);
        append_string(out, key, layout.escape_slashes);
        out += !layout.pretty ? ":" : layout.blank_before_colon ? " : " : ": ";
        append_tree(out, item, layout, depth + 1);
      };
      if (layout.sort_keys) {
        std::vector<std::pair<std::string_view, const Tree*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &it.value());
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, item] : members) member(key, *item);
      } else {
        for (auto it = value.begin(); it != value.end(); ++it) member(it.key(), it.value());
      }
      if (layout.pretty) line_break(out, depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text, bool escape_slashes) {
  out += '"';
  if (unicode::is_valid_utf8(text)) append_well_formed(out, text, escape_slashes);
  else append_replacing(out, text, escape_slashes);
  out += '"';
}

// std::to_chars picks the shorter of the fixed and the scientific notation, but its fixed form
// prints a large whole number with all its exact digits (123456789012345683968 for
// 1.2345678901234568e20). Such a number gets the digits of the shortest scientific form,
// followed by zeros.
void append_double(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char plain[32];
  const auto plain_end = std::to_chars(plain, plain + sizeof plain, number).ptr;
  const std::string_view plain_text(plain, static_cast<std::size_t>(plain_end - plain));
  if (plain_text.find_first_of(".e") != std::string_view::npos) {
    out += plain_text;
    return;
  }
  char scientific[32];
  const auto sci_end = std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific).ptr;
  const std::string_view sci(scientific, static_cast<std::size_t>(sci_end - scientific));
  const std::size_t e = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  std::string digits;
  for (const char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  if (std::signbit(number)) out += '-';
  out += digits;
  // A whole number has exponent + 1 digits before the point.
  if (static_cast<int>(digits.size()) < exponent + 1) out.append(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
  // A double always shows that it is one: 1.0, not 1.
  out += ".0";
}

void append_plain_double(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (number == std::trunc(number) && std::fabs(number) < 1e15) {
    append_integer(out, static_cast<std::int64_t>(number));
    return;
  }
  // The fixed form's shortest round trip; 1e308 takes 309 digits.
  char digits[400];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed).ptr);
}

void append_value(std::string& out, const nlohmann::json& value, const Layout& layout, int depth) {
  append_tree(out, value, layout, depth);
}

void append_value(std::string& out, const nlohmann::ordered_json& value, const Layout& layout, int depth) {
  append_tree(out, value, layout, depth);
}

std::string to_text(const nlohmann::json& value, const Layout& layout) {
  std::string out;
  append_tree(out, value, layout, 0);
  return out;
}

std::string to_text(const nlohmann::ordered_json& value, const Layout& layout) {
  std::string out;
  append_tree(out, value, layout, 0);
  return out;
}

}  // namespace tavo_core::json_writer
