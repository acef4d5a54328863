#pragma once
// The AI tools' status line brought in line with the settings: Claude Code's status-line hook
// is written (on) or removed (off) through the integrations service. It is reached through
// StatuslineIntegration, so tests can record what a sync hands over.
//
// Threads: run_statusline_sync runs on a thread of its own, never the main thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/services/integrations.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::orchestrator::settings {

class StatuslineIntegration {
 public:
  virtual ~StatuslineIntegration() = default;
  // The installer's environment; none when it cannot be detected.
  virtual std::optional<services::integrations::Environment> detect_environment() = 0;
  // The MCP set-up of the application; none when it cannot be gathered.
  virtual std::optional<services::integrations::McpSetup> setup_context(std::string_view language) = 0;
  // The status-line runtime the hook calls, made ready for the set-up; none without one.
  virtual std::optional<std::filesystem::path> ensure_statusline_runtime(
      std::string_view language, const services::integrations::McpSetup& setup) = 0;
  // Writes or removes the hook; the failure's text (already in the UI language where it has one).
  virtual tavo_core::Result<void, std::string> sync_claude_statusline(
      std::string_view language, bool enabled, const std::optional<services::integrations::Environment>& environment,
      const std::optional<std::filesystem::path>& runtime, const std::optional<std::filesystem::path>& container) = 0;
};

// The program's: the integrations service itself.
std::shared_ptr<StatuslineIntegration> service_statusline_integration();

// One sync: the environment, the set-up and runtime only when enabled, the hook written or
// removed; logs "Claude Code status line {synced|removed}" or the warning
// "Claude Code status line not updated: {}".
void run_statusline_sync(StatuslineIntegration& integration, std::optional<std::filesystem::path> container,
                         std::string language, bool enabled);

}  // namespace tavo_app::orchestrator::settings
