#pragma once
// JSON in and out for the server: every parsed text goes through the one reader (depth limit,
// NUL refused), every written text through the one writer with keys in byte order.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace zarvo_mcp::protocol {

// The value, or the reason with its byte offset (never the input itself).
tavo_core::Result<nlohmann::json, std::string> parse(std::string_view text);
// The value, or nothing when the text is no JSON.
std::optional<nlohmann::json> parse_or_none(std::string_view text);

// One protocol line's text: compact, slashes unescaped.
std::string compact(const nlohmann::json& value);
// A tool answer's text: two blanks per level, ": " after keys.
std::string pretty(const nlohmann::json& value);

}  // namespace zarvo_mcp::protocol
