#pragma once
// The `agent-hook-emit` subcommand: appends one AI session event for the hook script, byte for
// byte the line the script writes itself. Never logs.

#include <string>
#include <vector>

namespace zarvo_mcp::agent_hooks {

// The arguments after "agent-hook-emit"; 0 written, 1 failed (told on standard error), 2 usage.
int run_emit(const std::vector<std::string>& arguments);

}  // namespace zarvo_mcp::agent_hooks
