#include "tavo_app/ipc/enums.hpp"

namespace tavo_app::ipc {

std::string_view mcp_client_display_name(McpClient client) {
  static constexpr std::array<std::string_view, 6> kNames = {"Claude Desktop", "Claude Code", "Cursor",
                                                             "Codex",          "VS Code",     "Windsurf"};
  return kNames[static_cast<std::size_t>(client)];
}

}  // namespace tavo_app::ipc
