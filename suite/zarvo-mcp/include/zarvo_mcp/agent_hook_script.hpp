#pragma once
// The agent hook script `tavo-agent-hook.sh`, byte for byte: the AI coding tools run it on their
// session events and it appends one event line per event to the session's file in the suite
// container's ai-sessions folder. The application writes it into each tool's folder unchanged.

#include <string_view>

namespace zarvo_mcp {

std::string_view agent_hook_script();

}  // namespace zarvo_mcp
