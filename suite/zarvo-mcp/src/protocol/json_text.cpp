#include "protocol/json_text.hpp"

#include <fmt/format.h>

#include "tavo_core/json_reader.hpp"
#include "zarvo_graph/json_writer.hpp"

namespace zarvo_mcp::protocol {

tavo_core::Result<nlohmann::json, std::string> parse(std::string_view text) {
  auto tree = tavo_core::json_reader::read(text);
  if (tree) return std::move(tree).value();
  const auto& failure = tree.error();
  using Kind = tavo_core::json_reader::Failure::Kind;
  if (failure.kind == Kind::too_deep)
    return tavo_core::err(fmt::format("nested too deeply at byte {}", failure.offset));
  if (failure.at_end) return tavo_core::err(fmt::format("unexpected end of input at byte {}", failure.offset));
  return tavo_core::err(fmt::format("invalid JSON at byte {}", failure.offset));
}

std::optional<nlohmann::json> parse_or_none(std::string_view text) {
  auto tree = tavo_core::json_reader::read(text);
  if (!tree) return std::nullopt;
  return std::move(tree).value();
}

std::string compact(const nlohmann::json& value) {
  std::string out;
  out.reserve(128);
  zarvo_graph::write_json_value(out, value, zarvo_graph::JsonWriteOptions{});
  return out;
}

std::string pretty(const nlohmann::json& value) { return zarvo_graph::json_to_string(value, zarvo_graph::kPretty); }

}  // namespace zarvo_mcp::protocol
