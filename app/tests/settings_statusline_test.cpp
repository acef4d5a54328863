// The status-line sync over a recording installer: what it is handed when on and when off,
// and its log lines.

#include <gtest/gtest.h>

#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/orchestrator/settings_statusline.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app {
namespace {

namespace os = orchestrator::settings;

class RecordingInstaller final : public os::StatuslineIntegration {
 public:
  std::optional<services::integrations::Environment> detect_environment() override {
    if (!has_environment) return std::nullopt;
    services::integrations::Environment environment;
    environment.home = "/home/u";
    return environment;
  }
  std::optional<services::integrations::McpSetup> setup_context(std::string_view) override {
    ++contexts;
    return services::integrations::McpSetup{};
  }
  std::optional<std::filesystem::path> ensure_statusline_runtime(std::string_view,
                                                                 const services::integrations::McpSetup&) override {
    return std::filesystem::path("/runtime/statusline");
  }
  tavo_core::Result<void, std::string> sync_claude_statusline(
      std::string_view language, bool enabled, const std::optional<services::integrations::Environment>& environment,
      const std::optional<std::filesystem::path>& runtime, const std::optional<std::filesystem::path>& container) override {
    seen_language = std::string(language);
    seen_enabled = enabled;
    seen_environment = environment.has_value();
    seen_runtime = runtime;
    seen_container = container;
    if (failure) return tavo_core::err(*failure);
    return {};
  }
  bool has_environment = true;
  std::optional<std::string> failure;
  int contexts = 0;
  std::string seen_language;
  bool seen_enabled = false;
  bool seen_environment = false;
  std::optional<std::filesystem::path> seen_runtime;
  std::optional<std::filesystem::path> seen_container;
};

TEST(StatuslineSync, OnHandsTheRuntimeAndOffHandsNone) {
  RecordingInstaller installer;
  tavo_core::log::Capture log;
  os::run_statusline_sync(installer, std::filesystem::path("/suite"), "de", true);
  EXPECT_EQ(installer.seen_language, "de");
  EXPECT_TRUE(installer.seen_enabled);
  EXPECT_TRUE(installer.seen_environment);
  EXPECT_EQ(installer.seen_runtime, std::filesystem::path("/runtime/statusline"));
  EXPECT_EQ(installer.seen_container, std::filesystem::path("/suite"));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, os::kLogTarget, "Claude Code status line synced"));

  os::run_statusline_sync(installer, std::nullopt, "en", false);
  EXPECT_EQ(installer.contexts, 1) << "no set-up context when switched off";
  EXPECT_EQ(installer.seen_runtime, std::nullopt);
  EXPECT_EQ(installer.seen_container, std::nullopt);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, os::kLogTarget, "Claude Code status line removed"));
}

TEST(StatuslineSync, AFailureIsAWarningWithItsText) {
  RecordingInstaller installer;
  installer.has_environment = false;
  installer.failure = "home directory unavailable";
  tavo_core::log::Capture log;
  os::run_statusline_sync(installer, std::nullopt, "en", true);
  EXPECT_FALSE(installer.seen_environment);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, os::kLogTarget,
                           "Claude Code status line not updated: home directory unavailable"));
  EXPECT_FALSE(log.contains(tavo_core::log::Level::info, os::kLogTarget, "Claude Code status line synced"));
}

}  // namespace
}  // namespace tavo_app
