#include "props_decoder.hpp"

#include <charconv>
#include <limits>

#include "path_text.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_graph::detail {
namespace {

// Deeper documents are refused rather than risking the stack on hostile text.
constexpr int kMaxDepth = 256;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_ws() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool consume(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<std::string> string() {
    if (!consume('"')) return std::nullopt;
    std::string out;
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          std::uint32_t code = *unit;
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!literal("\\u")) return std::nullopt;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::nullopt;
          }
          tavo_core::unicode::append_utf8(out, code);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A JSON number; `integer` tells whether it had neither fraction nor exponent.
  std::optional<std::string_view> number(bool& integer) {
    const std::size_t start = pos_;
    consume('-');
    if (consume('0')) {
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      return std::nullopt;
    }
    integer = true;
    if (consume('.')) {
      integer = false;
      if (!digits()) return std::nullopt;
    }
    if (peek() == 'e' || peek() == 'E') {
      integer = false;
      ++pos_;
      if (!consume('+')) consume('-');
      if (!digits()) return std::nullopt;
    }
    return text_.substr(start, pos_ - start);
  }

  bool skip_value(int depth) {
    if (depth > kMaxDepth) return false;
    skip_ws();
    switch (peek()) {
      case '{': {
        ++pos_;
        skip_ws();
        if (consume('}')) return true;
        do {
          skip_ws();
          if (!string()) return false;
          skip_ws();
          if (!consume(':') || !skip_value(depth + 1)) return false;
          skip_ws();
        } while (consume(','));
        return consume('}');
      }
      case '[': {
        ++pos_;
        skip_ws();
        if (consume(']')) return true;
        do {
          if (!skip_value(depth + 1)) return false;
          skip_ws();
        } while (consume(','));
        return consume(']');
      }
      case '"': return string().has_value();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: {
        bool integer = false;
        return number(integer).has_value();
      }
    }
  }

  std::optional<PropValue> value(PropForm form) {
    skip_ws();
    const bool optional = form != PropForm::Text && form != PropForm::Flag;
    if (optional && peek() == 'n') return literal("null") ? std::optional<PropValue>(std::monostate{}) : std::nullopt;
    switch (form) {
      case PropForm::Text:
      case PropForm::OptionalText: {
        auto s = string();
        if (!s) return std::nullopt;
        return PropValue(std::move(*s));
      }
      case PropForm::Flag:
        if (literal("true")) return PropValue(true);
        if (literal("false")) return PropValue(false);
        return std::nullopt;
      case PropForm::OptionalInteger: {
        bool integer = false;
        const auto text = number(integer);
        if (!text || !integer || *text == "-0") return std::nullopt;
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
        if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
        return PropValue(n);
      }
      case PropForm::OptionalTextList: {
        if (!consume('[')) return std::nullopt;
        std::vector<std::string> list;
        skip_ws();
        if (consume(']')) return PropValue(std::move(list));
        do {
          skip_ws();
          auto s = string();
          if (!s) return std::nullopt;
          list.push_back(std::move(*s));
          skip_ws();
        } while (consume(','));
        if (!consume(']')) return std::nullopt;
        return PropValue(std::move(list));
      }
    }
    return std::nullopt;
  }

 private:
  bool digits() {
    if (!(peek() >= '0' && peek() <= '9')) return false;
    while (peek() >= '0' && peek() <= '9') ++pos_;
    return true;
  }
  std::optional<std::uint32_t> hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, v, 16);
    if (ec != std::errc() || end != text_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return v;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Fields not given take their defaults; a missing required one fails.
std::optional<std::vector<PropValue>> with_defaults(std::vector<std::optional<PropValue>> given,
                                                    std::span<const PropField> fields) {
  std::vector<PropValue> out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (given[i]) {
      out.push_back(std::move(*given[i]));
    } else if (fields[i].required) {
      return std::nullopt;
    } else if (fields[i].form == PropForm::Flag) {
      out.emplace_back(false);
    } else {
      out.emplace_back(std::monostate{});
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<PropValue>> decode_props(std::string_view text, std::span<const PropField> fields) {
  if (!is_valid_utf8(text)) return std::nullopt;
  Reader reader(text);
  std::vector<std::optional<PropValue>> given(fields.size());
  reader.skip_ws();
  if (reader.consume('{')) {
    reader.skip_ws();
    if (!reader.consume('}')) {
      do {
        reader.skip_ws();
        auto key = reader.string();
        if (!key) return std::nullopt;
        reader.skip_ws();
        if (!reader.consume(':')) return std::nullopt;
        std::size_t index = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i)
          if (fields[i].key == *key) index = i;
        if (index == fields.size()) {
          if (!reader.skip_value(1)) return std::nullopt;
        } else {
          if (given[index]) return std::nullopt;
          auto value = reader.value(fields[index].form);
          if (!value) return std::nullopt;
          given[index] = std::move(*value);
        }
        reader.skip_ws();
      } while (reader.consume(','));
      if (!reader.consume('}')) return std::nullopt;
    }
  } else if (reader.consume('[')) {
    reader.skip_ws();
    if (!reader.consume(']')) {
      std::size_t i = 0;
      do {
        if (i == fields.size()) return std::nullopt;
        auto value = reader.value(fields[i].form);
        if (!value) return std::nullopt;
        given[i++] = std::move(*value);
        reader.skip_ws();
      } while (reader.consume(','));
      if (!reader.consume(']')) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  reader.skip_ws();
  if (!reader.at_end()) return std::nullopt;
  return with_defaults(std::move(given), fields);
}

}  // namespace zarvo_graph::detail
