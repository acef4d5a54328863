#include "zarvo_remote/wire/msg.hpp"

#include "tavo_core/unicode.hpp"
#include "wire/item_id_field.hpp"

namespace zarvo_remote::wire {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 bytes of 32 hexadecimal digits with hyphens where `hyphenated` says.
tavo_core::Result<ItemId, std::string> parse_digits(std::string_view text, bool hyphenated) {
  ItemId id;
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (c != '-') return tavo_core::err("invalid group: expected `-` at " + std::to_string(i + 1));
      continue;
    }
    const int value = hex_value(c);
    if (value < 0) {
      return tavo_core::err("invalid character: expected [0-9a-fA-F], found `" + std::string(1, c) + "` at " +
                            std::to_string(i + 1));
    }
    id.bytes[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? value << 4 : id.bytes[digit / 2] | value);
    ++digit;
  }
  return id;
}

}  // namespace

std::string_view display_name(RefusalReason value) {
  static constexpr std::array<std::string_view, 4> kDisplay = {"QrExpired", "AlreadyClaimed", "NotAllowed", "Busy"};
  return kDisplay[static_cast<std::size_t>(value)];
}

std::string item_id_text(const ItemId& id) {
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHexDigits[id.bytes[i] >> 4];
    text += kHexDigits[id.bytes[i] & 0x0f];
  }
  return text;
}

tavo_core::Result<ItemId, std::string> parse_item_id(std::string_view text) {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  switch (text.size()) {
    case 32: return parse_digits(text, false);
    case 36: return parse_digits(text, true);
    case 38:
      if (text.front() != '{' || text.back() != '}') return tavo_core::err(std::string("invalid group: expected braces"));
      return parse_digits(text.substr(1, 36), true);
    case 45:
      if (tavo_core::unicode::ascii_lower(text.substr(0, kUrnPrefix.size())) != kUrnPrefix) {
        return tavo_core::err(std::string("invalid group: expected the prefix `urn:uuid:`"));
      }
      return parse_digits(text.substr(kUrnPrefix.size()), true);
    default:
      return tavo_core::err("invalid length: expected 32, 36, 38 or 45 characters, found " + std::to_string(text.size()));
  }
}

json::Converted<ItemId> to_item_id(const json::Node& value) {
  if (value.type != json::Node::Type::string) return json::wrong_type(value, "a formatted UUID string");
  auto id = parse_item_id(value.text);
  if (!id) return tavo_core::err("UUID parsing failed: " + id.error());
  return *id;
}

}  // namespace zarvo_remote::wire
