#include "zarvo_graph/describe_params.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tavo_core/json_reader.hpp"
#include "zarvo_graph/json_writer.hpp"

namespace zarvo_graph {
namespace {

constexpr std::size_t kMaxValueChars = 120;

// The length of the UTF-8 sequence that starts with `lead` (the JSON reader hands over valid
// UTF-8 only).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

bool is_control(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  if (sequence.size() != 2) return false;
  const std::uint32_t code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(sequence[1]) & 0x3Fu);
  return code >= 0x80 && code <= 0x9F;
}

// The value without control characters, cut to its first characters.
std::string shown_value(std::string_view text) {
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size() && kept < kMaxValueChars;) {
    const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::string_view sequence = text.substr(i, n);
    i += n;
    if (is_control(sequence)) continue;
    out += sequence;
    ++kept;
  }
  return out;
}

}  // namespace

std::string describe_params(std::string_view params_json) {
  auto tree = tavo_core::json_reader::read(params_json);
  if (!tree || !tree->is_object()) return {};
  std::string out;
  for (const auto& [key, value] : tree->items()) {
    if (!out.empty()) out += '\n';
    const std::string text = value.is_string() ? value.get<std::string>() : json_to_string(value, JsonWriteOptions{});
    out += key;
    out += ": ";
    out += shown_value(text);
  }
  return out;
}

}  // namespace zarvo_graph
