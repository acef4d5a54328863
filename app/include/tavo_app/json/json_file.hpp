#pragma once
// The text layout of the JSON files that the application keeps for itself, and the reading of
// such a file as UTF-8 text (saved atomically through the sibling "<stem>.json.tmp").

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::files {

// Two-space indentation, one member or element per line, ": " after keys, "[]" and "{}" for
// empty containers, no final line break. Floats in their shortest exact form with a fraction
// part or exponent (4.0), non-finite ones as null; strings escape only the quotation mark,
// the backslash and control characters. Fails when a string is not UTF-8.
tavo_core::Result<std::string, std::string> json_file_text(const nlohmann::ordered_json& document);

// What reading a file as text found.
struct FileText {
  enum class Kind {
    text,        // UTF-8 text
    absent,      // no file, or a folder: nothing a save could replace
    unreadable,  // a file that cannot be read (no access, an I/O error, ...)
    not_utf8,    // bytes that are not UTF-8
  };
  Kind kind = Kind::absent;
  std::string bytes;     // the whole file, for text and not_utf8
  std::error_code error; // why it could not be read, for unreadable
};
FileText read_text_file(const std::filesystem::path& path);

// Renames a file that cannot be read to "<name>.unreadable-<UTC time stamp>" beside it, so
// that no later save replaces what the user had. Returns the new path.
tavo_core::Result<std::filesystem::path, std::error_code> move_aside_unreadable(const std::filesystem::path& path,
                                                                             const tavo_core::Instant& now);

}  // namespace tavo_app::files
