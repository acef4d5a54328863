#pragma once
// The pieces that the tools' configuration edits share: the document, its written form and
// looks at files that follow links.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace tavo_agents::tools::documents {

// The JSON object in the text; an empty object for empty text, invalid JSON or another value.
nlohmann::json object_or_empty(const std::string& text);

// The suite's pretty form: keys in byte order, two blanks per level, no line feed at the end.
std::string pretty(const nlohmann::json& value);

// Links followed.
bool is_regular_file_at(const std::filesystem::path& path);
bool exists_at(const std::filesystem::path& path);

}  // namespace tavo_agents::tools::documents
