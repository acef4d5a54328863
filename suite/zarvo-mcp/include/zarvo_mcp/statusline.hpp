#pragma once
// The `statusline` subcommand that Claude Code runs on each redraw: the user's previous status
// line, when one was saved, and the time tracked for the session. Never logs, never fails.

#include <string>
#include <vector>

namespace zarvo_mcp::statusline {

// The arguments after "statusline"; reads standard input, writes the line to standard output.
void run(const std::vector<std::string>& arguments);

}  // namespace zarvo_mcp::statusline
