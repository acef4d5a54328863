// Applying changed settings: settings.json first, then the effects in their fixed order against
// the settings last stored, launch at login following what the system reports, and a save
// that failed written again by the next change.

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "state_fixture.hpp"
#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_core/file_io.hpp"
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

// Holds the flush of every temporary file whose name holds the given part until it is let go:
// a disk that is slow to write one of the two files.
class HeldFlush {
 public:
  explicit HeldFlush(std::string part) {
    {
      std::lock_guard lock(gate().mutex);
      gate().part = std::move(part);
      gate().entered = false;
      gate().open = false;
    }
    previous_ = tavo_core::file_io::set_writer_calls({&::rename, &held_fsync});
  }
  ~HeldFlush() {
    let_go();
    tavo_core::file_io::set_writer_calls(previous_);
  }
  // Whether a write reached the held flush within ten seconds.
  bool entered() {
    std::unique_lock lock(gate().mutex);
    return gate().changed.wait_for(lock, std::chrono::seconds(10), [] { return gate().entered; });
  }
  void let_go() {
    std::lock_guard lock(gate().mutex);
    gate().open = true;
    gate().changed.notify_all();
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::string part;
    bool entered = false;
    bool open = false;
  };
  static Gate& gate() {
    static Gate instance;
    return instance;
  }
  static int held_fsync(int fd) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)).find(gate().part) != std::string_view::npos) {
      std::unique_lock lock(gate().mutex);
      gate().entered = true;
      gate().changed.notify_all();
      gate().changed.wait(lock, [] { return gate().open; });
    }
    return ::fsync(fd);
  }
  tavo_core::file_io::WriterCalls previous_{};
};

TEST_F(ApplySettings, ASettingsSaveAndATimerWriteDoNotWaitForOneAnother) {
  const auto timer_write = [this] {
    state->update_runtime([](state::PersistedRuntime& runtime) { runtime.internal_hint_dismissed = true; });
  };
  const auto settings_save = [this] { EXPECT_TRUE(apply(R"({"appearance": "dark"})")); };
  struct Case {
    const char* name;
    const char* held_file;
    std::function<void()> held;
    std::function<void()> other;
  };
  const Case cases[] = {
      {"a settings save while state.json is slow to write", "state.json.tmp", timer_write, settings_save},
      {"a timer write while settings.json is slow to write", "settings.json.tmp", settings_save, timer_write},
  };
  for (const auto& c : cases) {
    state.reset();
    std::filesystem::remove(paths.settings_file());
    std::filesystem::remove(paths.state_file());
    state = load();
    ASSERT_TRUE(state) << c.name;
    HeldFlush flush(c.held_file);
    std::thread held([&] { c.held(); });
    ASSERT_TRUE(flush.entered()) << c.name;
    std::atomic<bool> done = false;
    std::thread other([&] {
      c.other();
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool done_while_held = done.load();
    flush.let_go();
    held.join();
    other.join();
    EXPECT_TRUE(done_while_held) << c.name;
    EXPECT_EQ(stored().appearance, settings::Appearance::dark) << c.name;
    EXPECT_TRUE(state::PersistedRuntime::load(paths.state_file()).internal_hint_dismissed) << c.name;
  }
}

}  // namespace
}  // namespace tavo_app::testing
