#pragma once
// `zarvo-mcp remote on|off|status`: switches the phone companion of the whole suite on this
// computer (the marker in the container's "remote" folder) and prints the state found on disk.

#include <cstdio>
#include <span>

namespace zarvo_mcp::remote {

// The arguments after "remote"; 0 after a state line, 1 when the container or the switch failed,
// 2 for a usage error. State lines go to `out`, messages to `err`.
int remote_command(std::span<char* const> args, std::FILE* out, std::FILE* err);

}  // namespace zarvo_mcp::remote
