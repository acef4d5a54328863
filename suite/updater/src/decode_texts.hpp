#pragma once
// The decoding error texts of the updater's JSON readers (configuration, manifest), in the
// wording of a typed JSON decoder: "invalid type: ..., expected ...", missing, duplicate and
// unknown-variant fields.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace norr_plugin_updater::decode_texts {

std::string invalid_type(const nlohmann::json& value, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

}  // namespace norr_plugin_updater::decode_texts
