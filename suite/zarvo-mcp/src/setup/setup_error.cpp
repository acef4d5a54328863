#include "zarvo_mcp/setup/setup_error.hpp"

namespace zarvo_mcp::setup {

std::string SetupError::text() const {
  switch (kind) {
    case Kind::Malformed: return "Its config file is malformed \u2014 pelu left it untouched.";
    case Kind::NotShipped: return "The MCP server isn't bundled in this build.";
    case Kind::InvalidRuntimeVersion: return "invalid runtime version";
    case Kind::Lock: return "could not lock the MCP runtime directory";
    case Kind::ContainerUnavailable: return "zarvo container unavailable";
    case Kind::HomeUnavailable: return "home directory unavailable";
    case Kind::Io: break;
  }
  return "Couldn't add the server: " + (io_text.empty() ? io.message() : io_text);
}

}  // namespace zarvo_mcp::setup
