#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;

class LoadState : public StateFixture {
 protected:
  // A fresh pair of folders for a load of its own.
  void fresh_folders(const std::string& name) {
    paths = paths::AppPaths{dir.path() / name / "data", dir.path() / name / "config"};
  }
};

TEST_F(LoadState, OnlyAStartWithoutStoreAndStateIsAFirstRun) {
  // A first run writes the default settings at once; the probe build keeps the backup default
  // from writing them, so the file tells which loads counted as a first run.
  struct Case {
    const char* name;
    bool store_exists;
    bool state_exists;
    bool demo;
    bool first_run;
  };
  const Case cases[] = {
      {"nothing", false, false, false, true},
      {"store without state", true, false, false, false},
      {"state without store", false, true, false, false},
      {"nothing, in demo mode", false, false, true, false},
  };
  for (const auto& c : cases) {
    fresh_folders(c.name);
    fs::create_directories(paths.data_dir);
    if (c.store_exists) write_file(paths.store_file(), "");
    if (c.state_exists) write_file(paths.state_file(), "{}");
    state::LoadOptions options;
    options.demo = c.demo;
    options.probe_build = true;
    auto loaded = load(std::move(options));
    ASSERT_TRUE(loaded) << c.name;
    EXPECT_EQ(fs::exists(paths.settings_file()), c.first_run) << c.name;
    EXPECT_EQ(loaded->demo(), c.demo) << c.name;
  }
}

TEST_F(LoadState, TheAutomaticBackupDefaultIsAppliedOnce) {
  EXPECT_TRUE(state->settings().backup.auto_enabled);
  EXPECT_TRUE(state->runtime().auto_backup_default_applied);
  EXPECT_TRUE(state::PersistedRuntime::load(paths.state_file()).auto_backup_default_applied);

  auto s = state->settings();
  s.backup.auto_enabled = false;
  ASSERT_TRUE(settings::save_settings(s, paths.settings_file()));
  state = load();
  EXPECT_FALSE(state->settings().backup.auto_enabled);
}

TEST_F(LoadState, AChosenFolderOrTheProbeBuildKeepsBackupsOff) {
  fresh_folders("folder");
  fs::create_directories(paths.config_dir);
  settings::AppSettings s;
  s.backup.folder = "/somewhere";
  ASSERT_TRUE(settings::save_settings(s, paths.settings_file()));
  auto loaded = load();
  EXPECT_FALSE(loaded->settings().backup.auto_enabled);
  EXPECT_TRUE(loaded->runtime().auto_backup_default_applied);

  fresh_folders("probe");
  state::LoadOptions options;
  options.probe_build = true;
  loaded = load(std::move(options));
  EXPECT_FALSE(loaded->runtime().auto_backup_default_applied);
  EXPECT_FALSE(state::PersistedRuntime::load(paths.state_file()).auto_backup_default_applied);
}

TEST_F(LoadState, AnUnwritableConfigFolderOnlyCostsAWarning) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  fresh_folders("readonly");
  fs::create_directories(paths.config_dir);
  fs::create_directories(paths.data_dir);
  fs::permissions(paths.config_dir, fs::perms::owner_read | fs::perms::owner_exec);
  tavo_core::log::Capture capture;
  auto loaded = load();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::state", "settings not saved: "));
}

TEST_F(LoadState, AFolderThatCannotBeMadeFailsTheLoad) {
  write_file(dir.path() / "file", "");
  paths = paths::AppPaths{dir.path() / "file" / "data", dir.path() / "config2"};
  state::Host host{app, snapshots, alerts, clock};
  auto loaded = state::AppState::load(host, paths, {});
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().empty());
}

TEST_F(LoadState, TheInterfaceLanguage) {
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(state->ui_language(), "de");
  EXPECT_EQ(state->translate_with_args("internal.client.name"), "Intern");
  EXPECT_EQ(text::translate_with_args("en", "no.such.key"), "no.such.key");
}

TEST_F(LoadState, CredentialStoreFailuresFollowALanguageChangeAfterTheLoad) {
  state->lock_settings()->settings.language = "en";
  const auto& store = *state->services().secrets.store;
  EXPECT_EQ(store.unavailable_error("open", "x"),
            "The system credential store is locked or unavailable. Unlock it and try again.");
  // The language changes while the program runs, as the settings window changes it.
  state->lock_settings()->settings.language = "de";
  EXPECT_EQ(store.unavailable_error("open", "x"),
            "Der Schlüsselbund des Systems ist gesperrt oder nicht verfügbar. Entsperre ihn und versuche es erneut.");
  state->lock_settings()->settings.language = "en";
  EXPECT_EQ(store.unavailable_error("open", "x"),
            "The system credential store is locked or unavailable. Unlock it and try again.");
}

TEST_F(LoadState, RuntimeChangesOfTwoThreadsBothReachTheFile) {
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) state->update_runtime([](state::PersistedRuntime& r) { r.internal_hint_dismissed = true; });
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) state->update_runtime([](state::PersistedRuntime& r) { r.has_completed_onboarding = true; });
  });
  a.join();
  b.join();
  const auto saved = state::PersistedRuntime::load(paths.state_file());
  EXPECT_TRUE(saved.internal_hint_dismissed);
  EXPECT_TRUE(saved.has_completed_onboarding);
  EXPECT_EQ(state->update_runtime([](state::PersistedRuntime& r) { return r.recent_project_ids.size(); }), 0u);
}

TEST_F(LoadState, ASettingsChangeAndARuntimeWriteDoNotWaitForTheOtherParts) {
  const auto settings_change = [&] {
    settings::SettingsPatch patch;
    patch.language = "de";
    EXPECT_TRUE(orchestrator::settings::apply_settings(*state, patch, nullptr));
  };
  const auto runtime_write = [&] {
    state->update_runtime([](state::PersistedRuntime& runtime) { runtime.internal_hint_dismissed = true; });
  };
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> hold;  // the parts' locks, held until the pointer goes
    std::function<void()> step;
  };
  const Case cases[] = {
      {"a settings change while the runtime is locked",
       [&] { return std::make_shared<state::AppState::Access<state::RuntimePart>>(state->lock_runtime()); },
       settings_change},
      {"a runtime write while the settings are locked",
       [&] { return std::make_shared<state::AppState::Access<state::SettingsPart>>(state->lock_settings()); },
       runtime_write},
      {"both while the prompts, the windows and the backups are locked",
       [&] {
         struct Held {
           state::AppState::Access<state::PromptsPart> prompts;
           state::AppState::Access<state::WindowsPart> windows;
           state::AppState::Access<state::BackupsPart> backups;
         };
         return std::make_shared<Held>(Held{state->lock_prompts(), state->lock_windows(), state->lock_backups()});
       },
       [&] {
         settings_change();
         runtime_write();
       }},
  };
  for (const auto& c : cases) {
    std::atomic<bool> done{false};
    auto held = c.hold();
    std::thread worker([&] {
      c.step();
      done = true;
    });
    EXPECT_TRUE(tavo_testing::wait_until([&] { return done.load(); }, std::chrono::seconds(5))) << c.name;
    held.reset();
    worker.join();
  }
  EXPECT_EQ(settings::AppSettings::read(paths.settings_file()).language, "de");
  EXPECT_TRUE(state::PersistedRuntime::load(paths.state_file()).internal_hint_dismissed);
}

TEST_F(LoadState, AnUnsavableStateFileKeepsTheChangeInMemory) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  fs::permissions(paths.data_dir, fs::perms::owner_read | fs::perms::owner_exec);
  tavo_core::log::Capture capture;
  state->update_runtime([](state::PersistedRuntime& r) { r.push_recent_project("p1"); });
  fs::permissions(paths.data_dir, fs::perms::owner_all);
  EXPECT_EQ(state->runtime().recent_project_ids, std::vector<std::string>{"p1"});
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::state", "runtime state not saved: "));
}

TEST_F(LoadState, TheSecretStoreFollowsTheEnvironment) {
  EXPECT_EQ(state->services().secrets.store->kind(), secrets::SecretStore::Kind::memory);
  for (const char* value : {"MEMORY", " memory", ""}) {
    ScopedEnv env("TAVO_SECRET_STORE", std::string(value));
    EXPECT_FALSE(services::memory_secrets_requested()) << value;
  }
}

TEST_F(LoadState, AnUnreadableStoreIsMovedAsideAndAFreshOneOpened) {
  state.reset();
  write_file(paths.store_file(), std::string(4096, 'x'));
  ::unlink((paths.store_file().string() + "-wal").c_str());
  ::unlink((paths.store_file().string() + "-shm").c_str());
  tavo_core::log::Capture capture;
  state = load();
  ASSERT_TRUE(state);
  ASSERT_TRUE(state->services().store_recovery_path);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::services", "store was unreadable — moved aside to"));
}

}  // namespace
}  // namespace tavo_app::testing
