#pragma once
// Reading and saving one of the application's own JSON documents (settings.json,
// state.json): whole-file reading that moves a file aside when it is not readable JSON, and
// the atomic save through the sibling temporary file.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/lenient.hpp"
#include "tavo_core/settings_file_error.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::json_document {

// The file's parsed document; nothing when there is none or it cannot be read. A file that
// cannot be read, whose bytes are not UTF-8 or that is not one strict JSON document is moved
// aside with a warning under the log target, so that the next save cannot replace it.
std::optional<tavo_core::lenient::Tree> read(const std::filesystem::path& path, std::string_view log_target);

// Creates the parent folders, lays out the document and writes it atomically through the
// sibling "<stem>.json.tmp" (flushed, then renamed over the file). Two saves of one file must
// not run at the same time, since they share that temporary.
tavo_core::Result<void, tavo_core::SettingsFileError> save(const nlohmann::ordered_json& document,
                                                          const std::filesystem::path& path);

}  // namespace tavo_app::json_document
