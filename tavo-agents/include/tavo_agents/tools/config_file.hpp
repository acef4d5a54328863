#pragma once
// Reading and rewriting the JSON configuration files of AI tools, which the tools themselves
// also write at any time. A file is changed only after it was read and parsed; a file that is
// no JSON object is left byte for byte as it is. Runs on the caller's thread and blocks it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tavo_agents/tools/agent_tools_error.hpp"
#include "tavo_core/result.hpp"

namespace tavo_agents::tools {

// The file's text without a leading byte-order mark; the empty text for a file of white space
// only; none for a missing file. MalformedConfig for bytes that are not UTF-8 or a text that is
// not a JSON object; Io for any other read error.
tavo_core::Result<std::optional<std::string>, AgentToolsError> read_config_text(const std::filesystem::path& path);

// From the text read (none: no file) to the text to write, or none to leave the file alone.
using ConfigEdit =
    std::function<tavo_core::Result<std::optional<std::string>, AgentToolsError>(const std::optional<std::string>& text)>;

// Reads the file, applies the edit and writes the result atomically (flushed, links followed).
// When the file changed between the read and the rename (the tool saved its own change), the
// edit is made again on the new content, so that change is kept; after three such rounds Io.
tavo_core::Result<void, AgentToolsError> edit_config_file(const std::filesystem::path& path, const ConfigEdit& edit);

}  // namespace tavo_agents::tools
