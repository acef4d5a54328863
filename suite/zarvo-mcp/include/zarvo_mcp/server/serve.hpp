#pragma once
// The MCP server of zarvo-mcp: JSON-RPC 2.0, one message per line, on standard input and
// output, until the client closes its end. Runs on the calling thread; nothing else may write
// to the output while it serves.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tavo_core/result.hpp"

namespace zarvo_mcp::server {

// The version the command line prints and initialize reports.
inline constexpr std::string_view kServerVersion = "1.8.0";

struct StreamError {
  std::error_code code;
  std::string text;  // "zarvo-mcp: " and this is what the program prints
  bool broken_pipe() const { return code == std::errc::broken_pipe; }
};

using ServeResult = tavo_core::Result<void, StreamError>;

// Success at the end of input; the read or write error that ended the loop otherwise (a line
// that is not UTF-8 counts as a read error).
ServeResult serve_stdio(const std::filesystem::path& container);
// The same loop on the given descriptors.
ServeResult serve(int input_fd, int output_fd, const std::filesystem::path& container);

}  // namespace zarvo_mcp::server
