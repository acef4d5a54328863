#include "tavo_app/updater/install_step.hpp"

#include <gtest/gtest.h>

namespace tavo_app::services::updater::in_app {
namespace {

using norr_plugin_updater::Update;
using norr_plugin_updater::UpdaterError;
using tavo_core::TimeEntry;

Update staged_update() {
  return Update{.current_version = "0.19.2",
                .version = "0.20.0",
                .date = std::nullopt,
                .body = std::nullopt,
                .raw_json = "{}",
                .target = "linux",
                .download_url = *zarvo_support::net::ParsedUrl::parse("https://127.0.0.1/p"),
                .signature = "",
                .headers = {},
                .timeout = std::nullopt,
                .proxy = std::nullopt,
                .no_proxy = false,
                .extract_path = "/opt/tavo",
                .program_path = "/opt/tavo/tavo",
                .config = {},
                .app_name = "Tavo",
                .installer_args = {},
                .relaunch_args = {},
                .pass_relaunch_args = true,
                .on_before_exit = nullptr,
                .ca_file = std::nullopt};
}

void stage(PendingUpdate& slot) {
  auto begun = zarvo_support::update_stage::check_pending_update(slot, "0.20.0");
  std::get<zarvo_support::update_stage::StageTicket<Update>>(begun).commit(staged_update(), "package", "0.20.0");
}

TimeEntry running(const char* id, bool started = true) {
  TimeEntry entry;
  entry.id = id;
  entry.is_running = true;
  if (started) entry.start_time = tavo_core::Instant::from_unix(1'765'000'000);
  return entry;
}

struct Fixture {
  int installs = 0;
  InstallStepInputs inputs;
  Fixture() {
    inputs.running_entries = [] { return tavo_core::Result<std::vector<TimeEntry>, std::string>(std::vector<TimeEntry>{}); };
    inputs.translate = [](std::string_view key) { return std::string(key); };
    inputs.install = [this](const Update&, std::string_view package) -> tavo_core::Result<void, UpdaterError> {
      ++installs;
      EXPECT_EQ(package, "package");
      return tavo_core::err(UpdaterError::io_errno(8));
    };
  }
};

std::string answer(const tavo_app::updater::InstallStepResult& result) {
  if (std::holds_alternative<tavo_app::updater::NothingDownloaded>(result)) return "not ready";
  if (std::holds_alternative<std::monostate>(result)) return "installed";
  return std::get<std::string>(result);
}

TEST(InstallStagedUpdate, RefusesUntilReadyAndConfirmed) {
  PendingUpdate slot;
  Fixture f;
  EXPECT_EQ(answer(install_staged_update(slot, f.inputs)), "not ready");
  auto downloading = zarvo_support::update_stage::check_pending_update(slot, "0.20.0");
  EXPECT_EQ(answer(install_staged_update(slot, f.inputs)), "not ready") << "a running download is not ready";
  std::get<zarvo_support::update_stage::StageTicket<Update>>(downloading).commit(staged_update(), "package", "0.20.0");

  struct Case {
    const char* name;
    bool main_dirty;
    bool panel_dirty;
    std::vector<TimeEntry> entries;
    std::vector<std::string> confirmed;
    bool store_fails;
    const char* answer;
  };
  const Case cases[] = {
      {"draft in the main window", true, false, {running("t1")}, {}, false, "settings.general.updates.notice.finishDraft"},
      {"draft in the panel", false, true, {}, {}, false, "settings.general.updates.notice.finishDraft"},
      {"store fails", false, false, {}, {}, true, "database is locked"},
      {"unconfirmed timer", false, false, {running("t1"), running("t2")}, {"t1"}, false,
       "settings.general.updates.notice.unconfirmedTimers"},
      {"ids compare exactly", false, false, {running("T1")}, {"t1"}, false,
       "settings.general.updates.notice.unconfirmedTimers"},
      {"timer without a start", false, false, {running("t3", false)}, {}, false, "Exec format error (os error 8)"},
      {"all confirmed", false, false, {running("t1"), running("t2")}, {"t2", "t1"}, false,
       "Exec format error (os error 8)"},
  };
  for (const auto& c : cases) {
    f.inputs.main_dirty = c.main_dirty;
    f.inputs.panel_dirty = c.panel_dirty;
    f.inputs.confirmed_timer_ids = c.confirmed;
    const auto entries = c.entries;
    const bool fails = c.store_fails;
    f.inputs.running_entries = [entries, fails]() -> tavo_core::Result<std::vector<TimeEntry>, std::string> {
      if (fails) return tavo_core::err(std::string("database is locked"));
      return entries;
    };
    EXPECT_EQ(answer(install_staged_update(slot, f.inputs)), c.answer) << c.name;
  }
  EXPECT_EQ(f.installs, 2);
  auto lock = slot.lock();
  EXPECT_TRUE(std::holds_alternative<PendingUpdate::Ready>(slot.state_locked())) << "a failure keeps the release staged";
}

TEST(InstallStagedUpdate, HandsTheStagedBytesToTheInstallation) {
  PendingUpdate slot;
  stage(slot);
  Fixture f;
  f.inputs.install = [&](const Update& update, std::string_view package) -> tavo_core::Result<void, UpdaterError> {
    ++f.installs;
    EXPECT_EQ(update.version, "0.20.0");
    EXPECT_EQ(package, "package");
    return {};
  };
  EXPECT_EQ(answer(install_staged_update(slot, f.inputs)), "installed");
  EXPECT_EQ(f.installs, 1);
}

}  // namespace
}  // namespace tavo_app::services::updater::in_app
