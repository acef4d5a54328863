#pragma once
// The steps of the hook installation on the configuration document, apart for their tests.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_agents/agent_tool.hpp"

namespace tavo_agents::tools {

// sh '<script>' --tool <tool> <kind>, with ZARVO_CONTAINER_DIR='<container>' in front when given.
std::string hook_command(const std::filesystem::path& script, AgentTool tool, std::string_view kind,
                         const std::optional<std::filesystem::path>& container);

// The configuration text with the application's group appended to each of the five events,
// after the foreign groups (the application's earlier groups dropped). Empty text: {}.
std::string add_hooks(const std::string& text, const std::filesystem::path& script, AgentTool tool,
                      const std::optional<std::filesystem::path>& container);

// The configuration text without the application's groups; an event left without groups is
// removed, "hooks" itself stays.
std::string strip_hooks(const std::string& text);

// Whether the text is a JSON object whose "hooks" object holds, under any key, a group of ours.
bool hooks_text_has_ours(std::string_view text);

}  // namespace tavo_agents::tools
