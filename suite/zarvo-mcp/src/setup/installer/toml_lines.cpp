#include "setup/installer/toml_lines.hpp"

#include <cstdint>
#include <optional>

#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::setup::installer::toml {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_bare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void skip_blanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_blank(text[at])) ++at;
}

// A "basic" key part starting at `at` (on the quote); none when it does not close on the line.
std::optional<std::string> basic_part(std::string_view text, std::size_t& at) {
  std::string out;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++at >= text.size()) return std::nullopt;
    switch (text[at]) {
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      case 'e': out.push_back('\x1b'); break;
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'u':
      case 'U': {
        const std::size_t digits = text[at] == 'u' ? 4 : 8;
        if (at + digits >= text.size()) return std::nullopt;
        std::uint32_t code = 0;
        for (std::size_t i = 1; i <= digits; ++i) {
          const char h = text[at + i];
          const int value = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (value < 0) return std::nullopt;
          code = code * 16 + static_cast<std::uint32_t>(value);
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        tavo_core::unicode::append_utf8(out, code);
        at += digits;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// A dotted key path from `at`; stops before the first character that ends it (blank space
// after the last part is skipped). None when a part is missing or does not close.
std::optional<std::vector<std::string>> key_path(std::string_view text, std::size_t& at) {
  std::vector<std::string> path;
  while (true) {
    skip_blanks(text, at);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '"') {
      auto part = basic_part(text, at);
      if (!part) return std::nullopt;
      path.push_back(std::move(*part));
    } else if (text[at] == '\'') {
      const auto close = text.find('\'', at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      path.emplace_back(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      const std::size_t start = at;
      while (at < text.size() && is_bare(text[at])) ++at;
      if (at == start) return std::nullopt;
      path.emplace_back(text.substr(start, at - start));
    }
    skip_blanks(text, at);
    if (at < text.size() && text[at] == '.') {
      ++at;
      continue;
    }
    return path;
  }
}

// What is still open of a value at the end of a line.
struct Open {
  enum class String { None, Basic, Literal };
  String string = String::None;  // a multi-line string
  int depth = 0;                 // arrays and inline tables
  bool any() const { return string != String::None || depth > 0; }
};

// Reads a value's text from `at` to the end of the line, carrying what stays open.
void scan_value(std::string_view text, std::size_t at, Open& open) {
  while (at < text.size()) {
    if (open.string == Open::String::Basic) {
      const char c = text[at];
      if (c == '\\') {
        at += 2;
      } else if (text.substr(at).starts_with("\"\"\"")) {
        at += 3;
        while (at < text.size() && text[at] == '"') ++at;  // up to two quotes may end the content
        open.string = Open::String::None;
      } else {
        ++at;
      }
      continue;
    }
    if (open.string == Open::String::Literal) {
      if (text.substr(at).starts_with("'''")) {
        at += 3;
        while (at < text.size() && text[at] == '\'') ++at;
        open.string = Open::String::None;
      } else {
        ++at;
      }
      continue;
    }
    const char c = text[at];
    if (c == '#') return;
    if (text.substr(at).starts_with("\"\"\"")) {
      open.string = Open::String::Basic;
      at += 3;
    } else if (text.substr(at).starts_with("'''")) {
      open.string = Open::String::Literal;
      at += 3;
    } else if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
      ++at;
    } else if (c == '\'') {
      const auto close = text.find('\'', at + 1);
      at = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      if (c == '[' || c == '{') ++open.depth;
      if ((c == ']' || c == '}') && open.depth > 0) --open.depth;
      ++at;
    }
  }
}

Line header_line(std::string_view text, std::size_t at) {
  const bool array = text.substr(at).starts_with("[[");
  at += array ? 2 : 1;
  Line line;
  line.kind = array ? Line::Kind::ArrayHeader : Line::Kind::Header;
  auto path = key_path(text, at);
  if (!path) return line;
  const std::string_view close = array ? "]]" : "]";
  if (!text.substr(at).starts_with(close)) return line;
  at += close.size();
  skip_blanks(text, at);
  if (at < text.size() && text[at] != '#') return line;
  line.path = std::move(*path);
  return line;
}

}  // namespace

std::vector<Line> read_lines(const std::vector<std::string_view>& lines) {
  std::vector<Line> read;
  read.reserve(lines.size());
  Open open;
  for (const std::string_view text : lines) {
    if (open.any()) {
      scan_value(text, 0, open);
      read.push_back(Line{.kind = Line::Kind::Continued});
      continue;
    }
    std::size_t at = 0;
    skip_blanks(text, at);
    if (at >= text.size() || text[at] == '#') {
      read.push_back(Line{});
      continue;
    }
    if (text[at] == '[') {
      read.push_back(header_line(text, at));
      continue;
    }
    auto path = key_path(text, at);
    if (!path || at >= text.size() || text[at] != '=') {
      read.push_back(Line{});
      continue;
    }
    ++at;
    Line line{.kind = Line::Kind::Key, .path = std::move(*path), .value = text.substr(at)};
    scan_value(text, at, open);
    line.spans_lines = open.any();
    read.push_back(std::move(line));
  }
  return read;
}

}  // namespace zarvo_mcp::setup::installer::toml
