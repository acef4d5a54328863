#pragma once
// Reading JSON text that the native side decodes itself (the snapshot read back, the catalog
// state file): strict JSON of at most 64 MiB, any key given twice in one object refused
// ("duplicate field `k`"), and every refusal ending in " at line {} column {}". Nesting is
// limited to 128 levels, at most 127 arrays and objects open at once, counting only what the
// record decodes: a value deeper than that is kept as a marker that every field kind refuses
// with "recursion limit exceeded", so a skipped member may nest as deep as it likes.

#include <string>
#include <string_view>

#include "json/json_fields.hpp"

namespace tavo_app::ipc::json_text {

inline constexpr std::size_t kMaxDepth = 128;
inline constexpr std::size_t kMaxBytes = 64u << 20;

// The parsed tree (with markers for values beyond the depth), or the refusal with its position.
tavo_core::Result<json_fields::Tree, std::string> parse(std::string_view text);

// " at line {} column {}" of the byte offset (both from 1).
std::string position_suffix(std::string_view text, std::size_t offset);

// Parses the text and decodes the record; a refusal of the record names the end of the text.
template <class R>
tavo_core::Result<R, std::string> decode(std::string_view text, const json_fields::Table<R>& table) {
  auto tree = parse(text);
  if (!tree) return tavo_core::err(std::move(tree).error());
  auto record = json_fields::decode_with(table, *tree);
  if (!record) return tavo_core::err(record.error().message + position_suffix(text, text.size()));
  return std::move(record).value();
}

}  // namespace tavo_app::ipc::json_text
