#include "tavo_app/orchestrator/settings_statusline.hpp"

#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator::settings {

void run_statusline_sync(StatuslineIntegration& integration, std::optional<std::filesystem::path> container,
                         std::string language, bool enabled) {
  const std::optional<std::any> environment = integration.detect_environment();
  // Switched off, the hook goes and no runtime is made ready for it.
  const std::optional<std::any> context = enabled ? integration.setup_context() : std::nullopt;
  const std::optional<std::filesystem::path> runtime =
      context ? integration.ensure_statusline_runtime(*context) : std::nullopt;
  if (auto synced = integration.sync_claude_statusline(language, enabled, environment, runtime, container); !synced) {
    tavo_core::log::warn(kLogTarget, "Claude Code status line not updated: {}", synced.error());
    return;
  }
  tavo_core::log::info(kLogTarget, "Claude Code status line {}", enabled ? "synced" : "removed");
}

}  // namespace tavo_app::orchestrator::settings
