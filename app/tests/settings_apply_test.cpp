// Applying changed settings: settings.json first, then the effects in their fixed order against
// the settings last stored, launch at login following what the system reports, and a save
// that failed written again by the next change.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

namespace os = orchestrator::settings;
using settings::SettingsPatch;

using Steps = std::vector<std::string>;

// The capture and the effects write their calls into one list, so the order shows.
class RecordingCapture final : public services::ActivityCaptureHandle {
 public:
  explicit RecordingCapture(std::shared_ptr<Steps> steps) : steps_(std::move(steps)) {}
  void set_capture_titles(bool on) override { steps_->push_back(fmt::format("capture titles {}", on)); }
  tavo_core::Result<void, std::string> start() override {
    steps_->push_back("capture start");
    if (fail_start) return tavo_core::err(std::string("no thread"));
    return {};
  }
  void stop() override { steps_->push_back("capture stop"); }
  bool fail_start = false;

 private:
  std::shared_ptr<Steps> steps_;
};

class RecordingEffects final : public os::SettingsEffects {
 public:
  explicit RecordingEffects(std::shared_ptr<Steps> steps) : steps_(std::move(steps)) {}
  bool set_autostart(bool requested) override {
    steps_->push_back(fmt::format("autostart {}", requested));
    return system_accepts ? requested : false;
  }
  void repair_autostart_entry() override { steps_->push_back("repair"); }
  void apply_appearance(settings::Appearance appearance) override {
    steps_->push_back(appearance == settings::Appearance::dark ? "appearance dark" : "appearance other");
  }
  void spawn_auto_backup(const state::AppState&) override { steps_->push_back("backup"); }
  void spawn_statusline_sync(const state::AppState&, bool enabled) override {
    steps_->push_back(fmt::format("statusline {}", enabled));
  }
  void apply(const state::AppState& state, const settings::AppSettings&, const settings::AppSettings&) override {
    steps_->push_back(fmt::format("others (snapshots so far {})", state.snapshot_seq()));
  }
  bool system_accepts = true;

 private:
  std::shared_ptr<Steps> steps_;
};

class ApplySettings : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    capture = recording_capture;
    state = load();
    ASSERT_TRUE(state);
    // Without a publisher thread a snapshot is built on the requesting thread, so the count
    // shows when it was asked for.
    state::AppState::start_publisher(state, [](std::string, std::function<void()>) {
      return tavo_core::Result<tavo_core::NamedThread, std::string>(tavo_core::err(std::string("no publisher in this test")));
    });
  }
  tavo_core::Result<void, std::string> apply(const std::string& patch_json) {
    auto patch = ipc::deserialize<SettingsPatch>(nlohmann::json::parse(patch_json));
    EXPECT_TRUE(patch) << patch_json;
    if (!patch) return tavo_core::err(patch.error());
    return os::apply_settings(*state, *patch, &effects);
  }
  settings::AppSettings stored() { return settings::AppSettings::read(paths.settings_file()); }

  std::shared_ptr<Steps> steps = std::make_shared<Steps>();
  std::shared_ptr<RecordingCapture> recording_capture = std::make_shared<RecordingCapture>(steps);
  RecordingEffects effects{steps};
};

TEST_F(ApplySettings, EffectsFollowInTheirOrderAndTheSnapshotComesLast) {
  const auto snapshots_before = state->snapshot_seq();
  tavo_core::log::Capture log;
  ASSERT_TRUE(apply(R"({"billing": {"defaultRoundingIncrementMinutes": 15}, "activityCaptureTitles": true,
                       "activityCaptureEnabled": true, "launchAtLogin": true, "language": "de",
                       "appearance": "dark", "backupSchedule": {"autoEnabled": false, "intervalDays": 7, "rotationCount": 9},
                       "agents": {"statuslineEnabled": false}})"));
  EXPECT_EQ(*steps, (Steps{"capture titles true", "capture start", "autostart true", "repair", "appearance dark",
                           "backup", "statusline false",
                           fmt::format("others (snapshots so far {})", snapshots_before)}));
  EXPECT_EQ(state->snapshot_seq(), snapshots_before + 1);
  EXPECT_EQ(services::read_billing_settings(*state->services().billing).default_rounding_increment_minutes, 15);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, os::kLogTarget, "settings updated"));
  EXPECT_EQ(stored(), state->settings());
  EXPECT_EQ(state->ui_language(), "de");
}

TEST_F(ApplySettings, APatchThatChangesNothingWritesNothing) {
  std::filesystem::remove(paths.settings_file());
  const auto snapshots_before = state->snapshot_seq();
  tavo_core::log::Capture log;
  ASSERT_TRUE(apply(R"({"launchAtLogin": false, "appearance": "system"})"));
  EXPECT_FALSE(std::filesystem::exists(paths.settings_file()));
  EXPECT_FALSE(log.contains(tavo_core::log::Level::info, os::kLogTarget, "settings updated"));
  EXPECT_TRUE(steps->empty());
  EXPECT_EQ(state->snapshot_seq(), snapshots_before);
}

TEST_F(ApplySettings, LaunchAtLoginFollowsWhatTheSystemReports) {
  effects.system_accepts = false;
  tavo_core::log::Capture log;
  ASSERT_TRUE(apply(R"({"launchAtLogin": true})"));
  EXPECT_EQ(*steps, (Steps{"autostart true", "others (snapshots so far 0)"}));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, os::kLogTarget,
                           "launch at login refused by the OS → reverted to false"));
  EXPECT_FALSE(state->settings().launch_at_login);
  EXPECT_FALSE(stored().launch_at_login);

  // Accepted: on runs the repair once, off never does.
  effects.system_accepts = true;
  steps->clear();
  ASSERT_TRUE(apply(R"({"launchAtLogin": true})"));
  ASSERT_TRUE(apply(R"({"launchAtLogin": false})"));
  EXPECT_EQ(std::count(steps->begin(), steps->end(), "repair"), 1);
  EXPECT_EQ(std::count(steps->begin(), steps->end(), "autostart false"), 1);
}

TEST_F(ApplySettings, WithoutEffectsLaunchAtLoginIsRefused) {
  auto patch = ipc::deserialize<SettingsPatch>(nlohmann::json::parse(R"({"launchAtLogin": true})"));
  ASSERT_TRUE(patch);
  ASSERT_TRUE(os::apply_settings(*state, *patch, nullptr));
  EXPECT_FALSE(state->settings().launch_at_login);
  EXPECT_FALSE(stored().launch_at_login);
}

TEST_F(ApplySettings, OnlyTheChangedGroupsTakeEffect) {
  struct Case {
    const char* patch;
    Steps expected;
  };
  const std::vector<Case> cases{
      {R"({"backupSchedule": {"autoEnabled": false, "intervalDays": 7, "rotationCount": 3}})", {"backup"}},
      {R"({"agents": {"idleMinutes": {"claude": 30}}})", {}},
      {R"({"panelMode": "window", "trayLabel": "timeOnly"})", {}},
      {R"({"activityCaptureEnabled": true})", {"capture start"}},
      {R"({"activityCaptureEnabled": false})", {"capture stop"}},
  };
  for (const auto& c : cases) {
    steps->clear();
    ASSERT_TRUE(apply(c.patch)) << c.patch;
    Steps expected = c.expected;
    expected.push_back(fmt::format("others (snapshots so far {})", state->snapshot_seq() - 1));
    EXPECT_EQ(*steps, expected) << c.patch;
  }
}

TEST_F(ApplySettings, ACaptureThatCannotStartIsLoggedAndTheSettingStays) {
  recording_capture->fail_start = true;
  tavo_core::log::Capture log;
  ASSERT_TRUE(apply(R"({"activityCaptureEnabled": true})"));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, os::kLogTarget, "activity capture: no thread"));
  EXPECT_TRUE(state->settings().activity_capture_enabled);
}

TEST_F(ApplySettings, AFailedSaveIsWrittenAgainByTheSamePatch) {
  ASSERT_TRUE(apply(R"({"trayLabel": "off"})"));
  steps->clear();
  const auto snapshots_before = state->snapshot_seq();
  {
    FileSizeLimit limit(16);
    auto failed = apply(R"({"appearance": "dark"})");
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
  }
  EXPECT_EQ(state->settings().appearance, settings::Appearance::dark) << "the merged value stays in memory";
  EXPECT_EQ(stored().appearance, settings::Appearance::system);
  EXPECT_TRUE(steps->empty()) << "no effect of a change that was not stored";
  EXPECT_EQ(state->snapshot_seq(), snapshots_before);

  // The same patch again: in memory nothing changes, but the file is written now and the
  // effects of the change run once.
  ASSERT_TRUE(apply(R"({"appearance": "dark"})"));
  EXPECT_EQ(stored().appearance, settings::Appearance::dark);
  EXPECT_EQ(stored().tray_label, settings::TrayLabelMode::off);
  EXPECT_EQ(*steps, (Steps{"appearance dark", fmt::format("others (snapshots so far {})", snapshots_before)}));

  steps->clear();
  std::filesystem::remove(paths.settings_file());
  ASSERT_TRUE(apply(R"({"appearance": "dark"})"));
  EXPECT_FALSE(std::filesystem::exists(paths.settings_file())) << "stored now: nothing left to write";
  EXPECT_TRUE(steps->empty());
}

}  // namespace
}  // namespace tavo_app::testing
