// The program's status-line sync trigger on a real application state: the suite container it
// hands its thread (the suite link's, else the one the suite resolves at the call), the UI
// language as it was at the call, and the state to bring about; and through the dispatcher,
// which tool switches start a sync at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "command_dispatch_fixture.hpp"
#include "state_fixture.hpp"
#include "tavo_app/orchestrator/settings_statusline.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/startup/settings_effects.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
namespace os = orchestrator::settings;
namespace integrations = services::integrations;

// Records what each sync thread is handed.
class RecordingStatusline final : public os::StatuslineIntegration {
 public:
  struct Sync {
    std::string language;
    bool enabled = false;
    std::optional<fs::path> container;
  };

  std::optional<integrations::Environment> detect_environment() override { return std::nullopt; }
  std::optional<integrations::McpSetup> setup_context(std::string_view) override { return std::nullopt; }
  std::optional<fs::path> ensure_statusline_runtime(std::string_view, const integrations::McpSetup&) override {
    return std::nullopt;
  }
  tavo_core::Result<void, std::string> sync_claude_statusline(std::string_view language, bool enabled,
                                                              const std::optional<integrations::Environment>&,
                                                              const std::optional<fs::path>&,
                                                              const std::optional<fs::path>& container) override {
    std::lock_guard lock(mutex_);
    syncs_.push_back({std::string(language), enabled, container});
    return tavo_core::ok;
  }

  // The syncs once `count` have run (fewer when the wait ran out).
  std::vector<Sync> wait_for(std::size_t count) {
    tavo_testing::wait_until([&] {
      std::lock_guard lock(mutex_);
      return syncs_.size() >= count;
    });
    std::lock_guard lock(mutex_);
    return syncs_;
  }

 private:
  std::mutex mutex_;
  std::vector<Sync> syncs_;
};

class StatuslineSyncTrigger : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    load();
  }

  std::shared_ptr<os::SettingsEffects> effects() {
    return os::program_settings_effects(
        {.autostart = nullptr, .package_name = "tavo", .shell = {}, .statusline = recording});
  }

  std::shared_ptr<RecordingStatusline> recording = std::make_shared<RecordingStatusline>();
};

TEST_F(StatuslineSyncTrigger, WithoutASuiteLinkTheThreadGetsTheContainerTheSuiteResolvesNow) {
  struct Case {
    const char* name;
    std::string container_env;  // empty: names none
    std::string data_home;
    fs::path expected;
  };
  const fs::path named = dir.path() / "named-container";
  const fs::path data_home = dir.path() / "data-home";
  const Case cases[] = {
      {"the folder ZARVO_CONTAINER_DIR names", named.string(), data_home.string(), named},
      {"the per-user default when it names none", "", data_home.string(), data_home / "zarvo"},
  };
  const auto trigger = effects();
  std::size_t runs = 0;
  for (const auto& c : cases) {
    ScopedEnv container("ZARVO_CONTAINER_DIR", c.container_env);
    ScopedEnv data("XDG_DATA_HOME", c.data_home);
    trigger->spawn_statusline_sync(*state, true);
    const auto syncs = recording->wait_for(++runs);
    ASSERT_EQ(syncs.size(), runs) << c.name;
    EXPECT_EQ(syncs.back().container, c.expected) << c.name;
    EXPECT_TRUE(syncs.back().enabled) << c.name;
  }
}

TEST_F(StatuslineSyncTrigger, TheSuiteLinksContainerComesFirst) {
  const fs::path linked = dir.path() / "linked-container";
  ASSERT_TRUE(state->services().suite->set(services::SuiteServices{.container = linked, .sync = nullptr}));
  ScopedEnv other("ZARVO_CONTAINER_DIR", (dir.path() / "elsewhere").string());
  effects()->spawn_statusline_sync(*state, false);
  const auto syncs = recording->wait_for(1);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].container, linked);
  EXPECT_FALSE(syncs[0].enabled);
}

TEST_F(StatuslineSyncTrigger, OnThenOffStartsTwoSyncsInTheLanguageOfTheirCall) {
  const auto trigger = effects();
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  trigger->spawn_statusline_sync(*state, true);
  ASSERT_EQ(recording->wait_for(1).size(), 1u);
  set_settings([](settings::AppSettings& s) { s.language = "en"; });
  trigger->spawn_statusline_sync(*state, false);
  const auto syncs = recording->wait_for(2);
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].language, "de");
  EXPECT_TRUE(syncs[0].enabled);
  EXPECT_EQ(syncs[1].language, "en");
  EXPECT_FALSE(syncs[1].enabled);
}

// Records the syncs the commands start instead of starting them.
class RecordingSyncStarts final : public os::SettingsEffects {
 public:
  void spawn_statusline_sync(const state::AppState&, bool enabled) override { started.push_back(enabled); }
  std::vector<bool> started;
};

class StatuslineSyncFromToolSwitches : public CommandDispatch {
 protected:
  void SetUp() override {
    CommandDispatch::SetUp();
    home_now.emplace("HOME", (dir.path() / "home").string());
    container_now.emplace("ZARVO_CONTAINER_DIR", (dir.path() / "zarvo").string());
    fs::create_directories(dir.path() / "home");
    env.settings_effects = starts;
  }

  std::shared_ptr<RecordingSyncStarts> starts = std::make_shared<RecordingSyncStarts>();
  ScopedEnv config_env{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv codex_env{"CODEX_HOME", std::nullopt};
  ScopedEnv claude_env{"CLAUDE_CONFIG_DIR", std::nullopt};
  std::optional<ScopedEnv> home_now;
  std::optional<ScopedEnv> container_now;
};

TEST_F(StatuslineSyncFromToolSwitches, OnlyClaudeCodeSetUpWithTheStatusLineOnStartsASync) {
  struct Case {
    const char* tool;
    bool enabled;
    bool statusline;
    std::vector<bool> started;
  };
  const Case cases[] = {
      {"codex", true, true, {}},
      {"antigravity", true, true, {}},
      {"claude", true, false, {}},
      {"claude", false, true, {}},
      {"claude", true, true, {true}},
  };
  for (const auto& c : cases) {
    const std::string name =
        std::string(c.tool) + (c.enabled ? " on" : " off") + (c.statusline ? ", status line on" : ", status line off");
    starts->started.clear();
    set_settings([&](settings::AppSettings& s) { s.agents.statusline_enabled = c.statusline; });
    const auto answer = ok("set_agent_tool_enabled", {{"tool", c.tool}, {"enabled", c.enabled}});
    EXPECT_EQ(answer["ok"], true) << name << ": " << answer.dump();
    EXPECT_EQ(starts->started, c.started) << name;
  }
}

}  // namespace
}  // namespace tavo_app::testing
