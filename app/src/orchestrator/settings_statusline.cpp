#include "tavo_app/orchestrator/settings_statusline.hpp"

#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::orchestrator::settings {

namespace integrations = services::integrations;

namespace {

class ServiceStatusline final : public StatuslineIntegration {
 public:
  std::optional<integrations::Environment> detect_environment() override { return integrations::Environment::detect(); }
  std::optional<integrations::McpSetup> setup_context(std::string_view language) override {
    auto setup = integrations::McpSetup::from_app(language);
    if (!setup) return std::nullopt;
    return std::move(*setup);
  }
  std::optional<std::filesystem::path> ensure_statusline_runtime(std::string_view language,
                                                                 const integrations::McpSetup& setup) override {
    return integrations::ensure_statusline_runtime(language, setup);
  }
  tavo_core::Result<void, std::string> sync_claude_statusline(
      std::string_view language, bool enabled, const std::optional<integrations::Environment>& environment,
      const std::optional<std::filesystem::path>& runtime, const std::optional<std::filesystem::path>& container) override {
    return integrations::sync_claude_statusline(language, enabled, environment, runtime, container);
  }
};

}  // namespace

std::shared_ptr<StatuslineIntegration> service_statusline_integration() { return std::make_shared<ServiceStatusline>(); }

void run_statusline_sync(StatuslineIntegration& integration, std::optional<std::filesystem::path> container,
                         std::string language, bool enabled) {
  const auto environment = integration.detect_environment();
  // Switched off, the hook goes and no runtime is made ready for it.
  const auto setup = enabled ? integration.setup_context(language) : std::nullopt;
  const auto runtime = setup ? integration.ensure_statusline_runtime(language, *setup) : std::nullopt;
  if (auto synced = integration.sync_claude_statusline(language, enabled, environment, runtime, container); !synced) {
    tavo_core::log::warn(kLogTarget, "Claude Code status line not updated: {}", synced.error());
    return;
  }
  tavo_core::log::info(kLogTarget, "Claude Code status line {}", enabled ? "synced" : "removed");
}

}  // namespace tavo_app::orchestrator::settings
