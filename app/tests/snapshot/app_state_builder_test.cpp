// The snapshot builder over a real application state: what get_snapshot answers, what the
// publisher emits (each read back, a burst built once), the state's parts and the surfaces'.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>

#include "state_fixture.hpp"
#include "tavo_app/commands/app.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/views/day_timeline.hpp"
#include "tavo_app/views/app_state_builder.hpp"
#include "tavo_app/state/suite_sync_status.hpp"

namespace tavo_app::testing {
namespace {

// Counts the builds of the real builder.
class CountingSnapshots final : public snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const state::AppState& state, std::uint64_t revision,
                                        std::uint64_t data_revision) override {
    ++builds;
    return inner.build_snapshot(state, revision, data_revision);
  }
  snapshot::AppStateSnapshots inner;
  std::atomic<int> builds = 0;
};

const std::vector<std::string> kSnapshotKeys = {
    "revision", "dataRevision", "now",     "appVersion", "appBuild",     "settings", "currencyCode",
    "timers",   "today",        "panel",   "timeline",   "suggestion",   "chips",    "untracked",
    "unassigned", "onboarding", "nudge",   "recovery",   "idleRecovery", "lastError", "status",
    "shell",    "backup",       "recentProjectIds", "internalHintDismissed", "suite"};

std::vector<std::string> keys_of(const nlohmann::ordered_json& tree) {
  std::vector<std::string> keys;
  for (const auto& item : tree.items()) keys.push_back(item.key());
  return keys;
}

class AppStateBuilder : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    state.reset();  // the fixture's state has a fake builder; this one the real one
    state::LoadOptions options;
    options.providers.webhooks = webhooks;
    options.providers.foreground = foreground;
    options.providers.idle = idle;
    auto loaded = state::AppState::load(state::Host{app, builder, alerts, clock}, paths, std::move(options));
    ASSERT_TRUE(loaded) << loaded.error();
    state = *loaded;
    set_settings([](settings::AppSettings& s) { s.language = "en"; });
    app->surface_registered = false;
  }

  ipc::AppSnapshot build() { return builder->inner.build(*state, state->snapshot_seq(), state->data_revision()); }

  // A finished entry of the project, `minutes` long, ending `ended_ago` seconds before now.
  void add_done(const std::string& project_id, std::int64_t minutes, std::int64_t ended_ago = 0) {
    static int counter = 0;
    const Instant end = plus_s(clock->utc_now(), -ended_ago);
    exec(fmt::format("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, "
                     "duration, is_running) SELECT 'done-{}', client_id, id, 'work', '{}', '{}', {}, 0 FROM project "
                     "WHERE id = '{}'",
                     ++counter, tavo_core::format_db_timestamp(plus_s(end, -minutes * 60)),
                     tavo_core::format_db_timestamp(end), minutes, project_id));
  }

  std::shared_ptr<CountingSnapshots> builder = std::make_shared<CountingSnapshots>();
};

TEST_F(AppStateBuilder, GetSnapshotAnswersASnapshotBuiltFromTheStore) {
  const std::string site = add_project("Site");
  add_running(site, plus_s(clock->utc_now(), -600));
  add_done(site, 60, 3600);
  const auto tree = nlohmann::ordered_json::parse(commands::app::get_snapshot(*state));
  EXPECT_EQ(keys_of(tree), kSnapshotKeys);
  EXPECT_EQ(tree["revision"], 0);
  ASSERT_EQ(tree["timers"].size(), 1u);
  EXPECT_EQ(tree["timers"][0]["projectName"], "Site");
  EXPECT_EQ(tree["today"]["baseMinutes"], 60);
  ASSERT_EQ(tree["panel"]["clients"].size(), 1u);
  EXPECT_EQ(tree["panel"]["clients"][0]["name"], "Acme");
  EXPECT_EQ(tree["status"]["iconState"], "running");
  // The day timeline comes from the store, with the names of the entries' client and project.
  ASSERT_EQ(tree["timeline"]["blocks"].size(), 2u);
  EXPECT_EQ(tree["timeline"]["blocks"][0]["clientName"], "Acme");
  EXPECT_EQ(tree["timeline"]["blocks"][0]["projectName"], "Site");
  EXPECT_EQ(tree["timeline"]["isToday"], true);
  EXPECT_EQ(builder->builds.load(), 1);
}

TEST_F(AppStateBuilder, TheEmittedJsonIsTheSnapshotsText) {
  const std::string site = add_project("Site");
  add_running(site, plus_s(clock->utc_now(), -600));
  add_done(site, 45, 60);
  exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running, is_manual) "
       "VALUES ('loose', 'caf\xc3\xa9 \"call\"', '2025-03-07 08:00:00.000', '2025-03-07 08:30:00.000', 30, 0, 1)");
  state->lock_windows()->last_error = "Fehler: \u00fcber";
  // The value handed to the shell is written straight from the record, no longer through its
  // text and a parse of it; both forms must give the same text.
  const auto record = builder->inner.build(*state, 3, 4);
  const auto json = builder->inner.build_snapshot(*state, 3, 4);
  EXPECT_EQ(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), ipc::snapshot_text(record));
  EXPECT_EQ(json, nlohmann::ordered_json::parse(ipc::snapshot_text(record)));
}

TEST_F(AppStateBuilder, EveryEmittedSnapshotReadsBackAndABurstOfAHundredIsBuiltOnce) {
  add_running(add_project("Site"), plus_s(clock->utc_now(), -60));
  state::AppState::start_publisher(state);
  for (int i = 0; i < 100; ++i) state->request_snapshot(i % 7 == 3);
  auto emitted = app->wait_for(1);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].payload["revision"], 1);
  EXPECT_EQ(emitted[0].payload["dataRevision"], 1);

  // The next request is the second build: the burst made no other.
  state->lock_windows()->last_error = "timer failed";
  state->request_snapshot(false);
  emitted = app->wait_for(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(builder->builds.load(), 2);
  EXPECT_EQ(emitted[1].payload["revision"], 2);
  EXPECT_EQ(emitted[1].payload["lastError"], "timer failed");
  for (const auto& e : emitted) {
    EXPECT_EQ(keys_of(e.payload), kSnapshotKeys);
    auto back = ipc::read_snapshot(e.payload.dump());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->revision, e.payload["revision"].get<std::uint64_t>());
    EXPECT_EQ(back->timers.size(), 1u);
  }
}

TEST_F(AppStateBuilder, ThePartsOfTheStateReachTheSnapshot) {
  const std::string site = add_project("Site");
  const Instant now = clock->utc_now();
  ipc::NudgeRequest nudge;
  nudge.id = "n1";
  nudge.shown_at = now;
  nudge.untracked_start = plus_s(now, -900);
  const auto status = std::make_shared<state::SuiteSyncStatus>();
  status->set_failed_at(plus_s(now, -30));
  ASSERT_TRUE(state->attach_suite_sync_status(status));
  {
    auto prompts = state->lock_prompts();
    auto windows = state->lock_windows();
    auto backups = state->lock_backups();
    prompts->nudge = state::OfferedNudge{"n1", "forgotToStart", nudge};
    windows->highlight = ipc::EntryHighlight{"e1", std::nullopt, site, plus_s(now, 3)};
    windows->onboarding_preselection = site;
    backups->backup_failure = ipc::BackupFailure{plus_s(now, -60), "disk full"};
    backups->running = 1;
    windows->onboarding_setup_shown = true;
    prompts->untracked_since = plus_s(now, -900);
  }
  state->update_runtime([](state::PersistedRuntime& runtime) { runtime.has_completed_onboarding = true; });

  const auto snapshot = build();
  ASSERT_TRUE(snapshot.nudge);
  EXPECT_EQ(snapshot.nudge->id, "n1");
  ASSERT_TRUE(snapshot.panel.highlight);
  EXPECT_EQ(snapshot.panel.highlight->entry_id, "e1");
  EXPECT_EQ(snapshot.panel.first_play_project_id, site);
  EXPECT_TRUE(snapshot.panel.show_onboarding);  // completed, but the set-up is shown again
  ASSERT_TRUE(snapshot.backup.last_failure);
  EXPECT_EQ(snapshot.backup.last_failure->message, "disk full");
  EXPECT_TRUE(snapshot.backup.busy);
  EXPECT_EQ(snapshot.suite.ranvo_sync_failed_at, plus_s(now, -30));
  ASSERT_TRUE(snapshot.untracked);
  EXPECT_EQ(snapshot.untracked->minutes, 15);
  EXPECT_EQ(snapshot.shell.data_dir, paths.data_dir.string());
  EXPECT_EQ(snapshot.shell.log_dir, paths.logs_dir().string());

  // A nudge the orchestration holds without a request of the nudge logic shows none.
  state->lock_prompts()->nudge = state::OfferedNudge{"n2", "forgotToStart"};
  EXPECT_FALSE(build().nudge);
}

TEST_F(AppStateBuilder, TheForegroundTrackerAndAgentTrackingFeedTheSuggestionAndTheTimers) {
  const std::string site = add_project("Site");
  const std::string running = add_running(site, plus_s(clock->utc_now(), -60));
  set_settings([](settings::AppSettings& s) { s.nudge.learn_app_projects = true; });
  state->update_runtime([&](state::PersistedRuntime& runtime) {
    runtime.app_project_associations["code.exe"] = {{site, 3}};
  });
  foreground->current = services::ForegroundApp{"code.exe", "main.cpp", clock->utc_now(), "Code"};
  foreground->icons["code.exe"] = "data:image/png;base64,AA==";
  auto agents = std::make_shared<FakeAgents>();
  agents->ids = {running};
  state->services().agents->set(agents);

  auto snapshot = build();
  ASSERT_EQ(snapshot.timers.size(), 1u);
  EXPECT_TRUE(snapshot.timers[0].is_agent_session);
  // The running project is not suggested again.
  EXPECT_FALSE(snapshot.suggestion);

  exec("UPDATE time_entry SET is_running = 0, end_time = start_time, duration = 1");
  snapshot = build();
  ASSERT_TRUE(snapshot.suggestion);
  EXPECT_EQ(snapshot.suggestion->reason.kind, ipc::SuggestionReasonKind::app);
  EXPECT_EQ(snapshot.suggestion->reason.app_name, "Code");
  EXPECT_EQ(snapshot.suggestion->reason.icon_data_url, "data:image/png;base64,AA==");

  // The surfaces allow app learning on X11; a tracker that is not available does not.
  app->surface_registered = true;
  EXPECT_TRUE(build().shell.app_learning_available);
  foreground->available = false;
  EXPECT_FALSE(build().shell.app_learning_available);
}

TEST_F(AppStateBuilder, WithoutSurfacesTheShellKeepsTheBuildersValues) {
  const auto snapshot = build();
  EXPECT_EQ(snapshot.shell.os, ipc::HostOs::linux_);
  EXPECT_EQ(snapshot.shell.session, ipc::DesktopSession::unknown);
  EXPECT_EQ(snapshot.shell.toggle_command, "tavo --toggle");
  EXPECT_EQ(snapshot.shell.hotkey.status, ipc::HotkeyStatus::disabled);
  EXPECT_FALSE(snapshot.shell.composited);
  EXPECT_EQ(snapshot.panel.period, ipc::Period::this_month);
  EXPECT_FALSE(snapshot.panel.visible);
}

TEST_F(AppStateBuilder, TheSurfacesRefineTheShellAndThePanel) {
  app->surface_registered = true;
  FakeSurface& surface = *app->surface_;
  surface.facts.composited = true;
  surface.visible = true;
  surface.mode = ipc::PanelMode::window;
  surface.period = snapshot::PanelPeriod{ipc::Period::this_week, {}, {}};
  surface.toggle = "/opt/tavo/tavo --toggle";
  surface.mini.availability = ipc::MiniTimerAvailability::available;
  ipc::NudgeRequest nudge;
  nudge.id = "n1";
  state->lock_prompts()->nudge = state::OfferedNudge{"n1", "forgotToStart", nudge};

  const auto snapshot = build();
  EXPECT_EQ(snapshot.shell.session, ipc::DesktopSession::x11);
  EXPECT_EQ(snapshot.shell.composited, true);
  EXPECT_TRUE(snapshot.shell.tray_available);
  EXPECT_FALSE(snapshot.shell.show_tray_hint);
  EXPECT_TRUE(snapshot.shell.app_learning_available);
  EXPECT_EQ(snapshot.shell.hotkey.status, ipc::HotkeyStatus::active);
  EXPECT_EQ(snapshot.shell.hotkey.message, "en");
  EXPECT_EQ(snapshot.shell.toggle_command, "/opt/tavo/tavo --toggle");
  EXPECT_EQ(snapshot.shell.mini_timer.availability, ipc::MiniTimerAvailability::available);
  EXPECT_EQ(snapshot.shell.panel_mode, ipc::PanelMode::window);
  EXPECT_TRUE(snapshot.panel.visible);
  EXPECT_EQ(snapshot.panel.mode, ipc::PanelMode::window);
  EXPECT_EQ(snapshot.panel.period, ipc::Period::this_week);
  ASSERT_TRUE(snapshot.nudge);
  EXPECT_EQ(snapshot.nudge->surface, ipc::NudgeSurface::window);
}

TEST_F(AppStateBuilder, ThePanelCacheLivesInTheStateAcrossBuilds) {
  const std::string site = add_project("Site");
  add_done(site, 60, 3600);
  EXPECT_EQ(build().panel.totals.base_minutes, 60);
  add_done(site, 1, 1800);
  EXPECT_EQ(build().panel.totals.base_minutes, 60);  // same data revision, panel hidden
  state::AppState::start_publisher(state);
  state->request_snapshot(true);
  const auto emitted = app->wait_for(1);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].payload["panel"]["totals"]["baseMinutes"], 61);
}

TEST_F(AppStateBuilder, TheDayTimelineClampsItsOffsetAndFollowsTheCaptureSetting) {
  const auto calendar = state->services().calendar->read();
  const auto context = services::load_earnings_context(state->store(), *state->services().billing);
  ASSERT_TRUE(context);
  const Instant now = clock->utc_now();
  struct Case {
    std::int32_t asked;
    std::int32_t offset;
    bool today;
  };
  for (const Case& c : {Case{3, 0, true}, Case{0, 0, true}, Case{-1, -1, false}, Case{-40000, -36500, false}}) {
    auto timeline = services::data::load_day_timeline(*state, calendar, *context, c.asked, now);
    ASSERT_TRUE(timeline) << c.asked;
    EXPECT_EQ(timeline->day_offset, c.offset) << c.asked;
    EXPECT_EQ(timeline->is_today, c.today) << c.asked;
    EXPECT_EQ(tavo_core::seconds_between(timeline->day_start, timeline->day_end), 86400) << c.asked;
  }
  EXPECT_FALSE(services::data::load_day_timeline(*state, calendar, *context, 0, now)->capture_enabled);
  set_settings([](settings::AppSettings& s) { s.activity_capture_enabled = true; });
  EXPECT_TRUE(services::data::load_day_timeline(*state, calendar, *context, 0, now)->capture_enabled);
}

}  // namespace
}  // namespace tavo_app::testing
