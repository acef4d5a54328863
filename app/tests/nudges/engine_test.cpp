// The nudge engine over a real store: the worker's tick with an injected clock, idle source and
// foreground samples decides, for each situation, whether a nudge is raised and which.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nudges/nudge_host_fake.hpp"
#include "state_fixture.hpp"
#include "tavo_app/json/enum_texts.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/small_windows/nudge/engine.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

namespace nudge = orchestrator::nudge;
using tavo_core::log::Level;

// Local time in Berlin in March 2025 (one hour ahead of UTC until the 30th). The 7th is a
// Friday, the 8th a Saturday.
Instant berlin_in_march(unsigned day, unsigned hour, unsigned minute, unsigned second = 0) {
  return plus_s(utc(2025, 3, day, hour, minute, second), -3600);
}

class NudgeEngine : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    project = add_project("Website");
    state->update_runtime([&](state::PersistedRuntime& runtime) { runtime.push_recent_project(project); });
    set_settings([](settings::AppSettings& s) { s.nudge.enabled = true; });
  }

  // One tick at `now` with the idle time, then the checks it handed over.
  void tick_at(Instant now, std::optional<double> idle_seconds) {
    clock->set(now);
    idle->set(idle_seconds);
    nudge::nudge_tick(state, host);
    host.run_checks();
  }

  std::optional<std::string> pending_kind() {
    auto inner = state->lock_prompts();
    if (!inner->nudge) return std::nullopt;
    return inner->nudge->kind;
  }
  std::optional<ipc::NudgeRequest> pending() {
    auto inner = state->lock_prompts();
    return inner->nudge ? inner->nudge->request : std::nullopt;
  }
  void set_book(const std::function<void(state::NudgeRuntime&)>& change) {
    state->update_runtime([&](state::PersistedRuntime& runtime) { change(runtime.nudge); });
  }
  void sample(Instant at, const std::string& app, const std::string& bundle) {
    auto stored = store().insert_activity_sample(bundle, app, std::nullopt, at);
    ASSERT_TRUE(stored) << stored.error().message();
  }

  QueuedNudgeHost host;
  std::string project;
};

struct Situation {
  const char* name;
  Instant now;
  double idle_seconds;
  std::optional<std::int64_t> working_minutes;  // the mark this many minutes before now
  std::function<void(settings::NudgeSettings&)> settings = {};
  std::function<void(state::NudgeRuntime&, Instant mark)> book = {};
  bool running_timer = false;
  bool panel_in_use = false;
  bool surfaces = true;
  bool recovery_pending = false;
  std::optional<std::string> expected = std::nullopt;  // the kind raised, none for no nudge
};

TEST_F(NudgeEngine, SituationsOfTheTickRaiseTheForgotToStartNudgeOrNone) {
  const Instant friday10 = berlin_in_march(7, 10, 0);
  const std::optional<std::string> forgot = "forgotToStart";
  const std::vector<Situation> situations = {
      {"ten minutes of untracked work on a workday", friday10, 5, 10, {}, {}, false, false, true, false, forgot},
      {"nine minutes stay under the threshold", friday10, 5, 9},
      {"switched off, as by default", friday10, 5, 30, [](auto& s) { s.enabled = false; }},
      {"threshold 0 counts as one minute: 61 s", friday10, 5, std::nullopt,
       [](auto& s) { s.threshold_minutes = 0; }, {}, false, false, true, false, forgot},
      {"18:59 is inside the work hours", berlin_in_march(7, 18, 59), 5, 10, {}, {}, false, false, true, false, forgot},
      {"19:00 is outside", berlin_in_march(7, 19, 0), 5, 10},
      {"07:59 is before the start hour", berlin_in_march(7, 7, 59), 5, 10},
      {"Saturday is no workday", berlin_in_march(8, 10, 0), 5, 10},
      {"no workdays at all", friday10, 5, 10, [](auto& s) { s.workdays.clear(); }},
      {"work hours off: Saturday night", berlin_in_march(8, 3, 0), 5, 10, [](auto& s) { s.work_hours_enabled = false; }, {},
       false, false, true, false, forgot},
      {"a start hour at the end hour leaves no work hours", friday10, 5, 10,
       [](auto& s) { s.work_start_hour = 19; s.work_end_hour = 19; }},
      {"a running timer", friday10, 5, 10, {}, {}, true},
      {"snoozed until later", friday10, 5, 10, {}, [](auto& b, Instant) { b.snoozed_until = berlin_in_march(7, 10, 30); }},
      {"a snooze that has run out", friday10, 5, 10, {}, [](auto& b, Instant) { b.snoozed_until = berlin_in_march(7, 9, 0); },
       false, false, true, false, forgot},
      {"muted until midnight", friday10, 5, 10, {}, [](auto& b, Instant) { b.muted_until = berlin_in_march(8, 0, 0); }},
      {"this stretch was nudged already", friday10, 5, 30, {},
       [](auto& b, Instant mark) { b.last_shown_at = plus_s(mark, 60); }},
      {"an earlier stretch was nudged", friday10, 5, 30, {},
       [](auto& b, Instant mark) { b.last_shown_at = plus_s(mark, -60); }, false, false, true, false, forgot},
      {"the panel is in use", friday10, 5, 10, {}, {}, false, true},
      {"the panel counts only when the surfaces exist", friday10, 5, 10, {}, {}, false, true, false, false, forgot},
      {"a recovery prompt is pending", friday10, 5, 10, {}, {}, false, false, true, true},
      {"ten minutes idle keep the stretch", friday10, 600, 30, {}, {}, false, false, true, false, forgot},
      {"fifteen minutes idle end the stretch", friday10, 900, 30},
      {"an idle source without an answer ends the stretch", friday10, -1, 30},
  };
  for (const auto& s : situations) {
    SCOPED_TRACE(s.name);
    exec("DELETE FROM time_entry");
    auto base = settings::NudgeSettings{};
    base.enabled = true;
    if (s.settings) s.settings(base);
    set_settings([&](settings::AppSettings& all) { all.nudge = base; });
    const Instant mark = s.working_minutes ? plus_s(s.now, -60 * *s.working_minutes) : plus_s(s.now, -61);
    set_book([&](state::NudgeRuntime& book) {
      book = {};
      if (s.book) s.book(book, mark);
    });
    {
      auto inner = state->lock_prompts();
      inner->nudge.reset();
      inner->untracked_since = mark;
      inner->recovery.reset();
      if (s.recovery_pending) inner->recovery = state::PendingRecovery{"r1", {}};
    }
    if (s.running_timer) add_running(project, plus_s(s.now, -60));
    host.in_use = s.panel_in_use;
    host.surfaces = s.surfaces;

    tick_at(s.now, s.idle_seconds < 0 ? std::nullopt : std::optional<double>(s.idle_seconds));
    EXPECT_EQ(pending_kind(), s.expected);
    EXPECT_FALSE(state->lock_prompts()->nudge_check_running);
  }
}

TEST_F(NudgeEngine, ThresholdZeroNeedsAWholeMinute) {
  set_settings([](settings::AppSettings& s) { s.nudge.threshold_minutes = 0; });
  const Instant now = berlin_in_march(7, 10, 0);
  state->lock_prompts()->untracked_since = plus_s(now, -59);
  tick_at(now, 5);
  EXPECT_FALSE(pending_kind());
  tick_at(plus_s(now, 1), 5);
  EXPECT_EQ(pending_kind(), "forgotToStart");
}

TEST_F(NudgeEngine, TheForgotToStartNudgeCarriesTheStretchTheProjectAndTheDominantApplication) {
  const Instant now = berlin_in_march(7, 9, 30);
  const Instant mark = berlin_in_march(7, 9, 12);
  state->lock_prompts()->untracked_since = mark;
  for (int m = 12; m < 30; ++m) sample(berlin_in_march(7, 9, m, 5), m < 25 ? "Code" : "Firefox", m < 25 ? "code" : "firefox");
  tavo_core::log::Capture capture;
  tick_at(now, 5);

  const auto request = pending();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, ipc::NudgeKind::forgot_to_start);
  EXPECT_EQ(request->id.size(), 36u);
  EXPECT_EQ(request->id[14], '4');
  EXPECT_EQ(request->untracked_start, mark);
  EXPECT_EQ(request->shown_at, now);
  ASSERT_TRUE(request->suggestion);
  EXPECT_EQ(request->suggestion->project_id, project);
  EXPECT_EQ(request->suggestion->project_name, "Website");
  EXPECT_EQ(request->suggestion->client_id, client_of(project));
  EXPECT_EQ(request->dominant_app_name, "Code");
  EXPECT_FALSE(request->review);
  EXPECT_FALSE(request->ai_session);
  EXPECT_EQ(request->dismiss_after_seconds, 15);
  EXPECT_EQ(request->surface, ipc::NudgeSurface::window);
  EXPECT_EQ(state->runtime().nudge.last_shown_at, now);
  EXPECT_TRUE(capture.contains(Level::info, nudge::kLogTarget,
                               "nudge: forgotToStart (untracked since 2025-03-07 08:12:00 UTC)"));

  // One nudge per stretch: answered or not, the same stretch is not nudged again.
  state->lock_prompts()->nudge.reset();
  tick_at(berlin_in_march(7, 11, 0), 5);
  EXPECT_FALSE(pending_kind());
}

TEST_F(NudgeEngine, TheUntrackedStartIsTheLaterOfTheDaysLastEndAndTheMark) {
  struct Case {
    const char* name;
    Instant mark;
    std::optional<Instant> finished_end;
    Instant expected;
  };
  const Instant now = berlin_in_march(7, 10, 30);
  const std::vector<Case> cases = {
      {"an entry ending after the mark", berlin_in_march(7, 9, 40), berlin_in_march(7, 10, 0), berlin_in_march(7, 10, 0)},
      {"an entry ending before the mark", berlin_in_march(7, 9, 40), berlin_in_march(7, 9, 0), berlin_in_march(7, 9, 40)},
      {"a mark from before midnight", berlin_in_march(6, 23, 30), std::nullopt, berlin_in_march(7, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM time_entry");
    set_book([](state::NudgeRuntime& book) { book = {}; });
    if (c.finished_end) add_finished(project, berlin_in_march(7, 8, 0), *c.finished_end);
    {
      auto inner = state->lock_prompts();
      inner->nudge.reset();
      inner->untracked_since = c.mark;
    }
    tick_at(now, 5);
    const auto request = pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->untracked_start, c.expected);
    EXPECT_LE(request->untracked_start, now);
  }
}

TEST_F(NudgeEngine, SuggestionsComeFromTheLearnedProjectOrTheMostRecentOne) {
  const std::string learned = add_project("Backend");
  const std::string older = add_project("Docs", "Globex");
  struct Case {
    const char* name;
    std::vector<std::string> recent;  // most recent first
    bool learn = true;
    std::function<void()> change = {};
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"the project learned for the application", {project}, true, {}, learned},
      {"learning off: the most recent", {project}, false, {}, project},
      {"an archived learned project falls back to the most recent", {project}, true,
       [&] { exec("UPDATE project SET is_active = 0 WHERE id = '" + learned + "'"); }, project},
      {"an archived most recent project gives none, even with an older active one",
       {project, older}, true,
       [&] {
         exec("UPDATE project SET is_active = 0 WHERE id IN ('" + learned + "', '" + project + "')");
       },
       std::nullopt},
      {"an archived client gives none", {older}, false,
       [&] { exec("UPDATE client SET is_active = 0 WHERE id = '" + client_of(older) + "'"); }, std::nullopt},
      {"no recent and no learned project", {}, false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE project SET is_active = 1");
    exec("UPDATE client SET is_active = 1");
    if (c.change) c.change();
    set_settings([&](settings::AppSettings& s) { s.nudge.learn_app_projects = c.learn; });
    state->update_runtime([&](state::PersistedRuntime& runtime) {
      runtime.recent_project_ids = c.recent;
      runtime.app_project_associations = {{"code", {{learned, 5}, {project, 1}}}};
    });
    const auto suggestion = nudge::suggest_project(*state, std::string("code"));
    EXPECT_EQ(suggestion ? std::optional<std::string>(suggestion->project_id) : std::nullopt, c.expected);
  }
}

TEST_F(NudgeEngine, ANamelessProjectIsSuggestedUnderTheFallbackName) {
  exec("UPDATE project SET name = NULL WHERE id = '" + project + "'");
  auto suggestion = nudge::suggestion_for_project(*state, project);
  ASSERT_TRUE(suggestion);
  EXPECT_EQ(suggestion->project_name, "Project");
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(nudge::suggestion_for_project(*state, project)->project_name, "Projekt");
}

TEST_F(NudgeEngine, NoProjectToSuggestMeansNoNudge) {
  state->update_runtime([](state::PersistedRuntime& runtime) { runtime.recent_project_ids.clear(); });
  state->lock_prompts()->untracked_since = berlin_in_march(7, 9, 0);
  tick_at(berlin_in_march(7, 10, 0), 5);
  EXPECT_FALSE(pending_kind());
  EXPECT_FALSE(state->runtime().nudge.last_shown_at);
}

TEST_F(NudgeEngine, AnApplicationIgnoredThreeTimesRaisesNoMoreNudgesWhileItDominates) {
  set_book([](state::NudgeRuntime& book) { book.suppressed_apps = {"Code"}; });
  state->lock_prompts()->untracked_since = berlin_in_march(7, 9, 0);
  for (int m = 0; m < 20; ++m) sample(berlin_in_march(7, 9, m, 5), "Code", "code");
  tick_at(berlin_in_march(7, 9, 30), 5);
  EXPECT_FALSE(pending_kind());

  // Another application in front: the nudge comes (a new stretch, since the mark moved on).
  state->lock_prompts()->untracked_since = berlin_in_march(7, 10, 0);
  for (int m = 0; m < 20; ++m) sample(berlin_in_march(7, 10, m, 5), "Firefox", "firefox");
  tick_at(berlin_in_march(7, 10, 30), 5);
  ASSERT_EQ(pending_kind(), "forgotToStart");
  EXPECT_EQ(pending()->dominant_app_name, "Firefox");
}

TEST_F(NudgeEngine, TheWorkingSinceMarkFollowsIdleTimeAndTimersEvenWhenSwitchedOff) {
  set_settings([](settings::AppSettings& s) { s.nudge.enabled = false; });
  const Instant t0 = berlin_in_march(7, 9, 0);
  tick_at(t0, 10);
  EXPECT_EQ(state->lock_prompts()->untracked_since, t0);
  tick_at(plus_s(t0, 600), 600);  // away ten minutes: the stretch goes on
  EXPECT_EQ(state->lock_prompts()->untracked_since, t0);
  tick_at(plus_s(t0, 1200), 5);
  EXPECT_EQ(state->lock_prompts()->untracked_since, t0);
  tick_at(plus_s(t0, 2400), 900);  // fifteen minutes: it ends
  EXPECT_FALSE(state->lock_prompts()->untracked_since);
  tick_at(plus_s(t0, 2460), 120);  // back, but not yet active
  EXPECT_FALSE(state->lock_prompts()->untracked_since);
  tick_at(plus_s(t0, 2520), 5);
  EXPECT_EQ(state->lock_prompts()->untracked_since, plus_s(t0, 2520));
  add_running(project, plus_s(t0, 2530));
  tick_at(plus_s(t0, 2580), 5);
  EXPECT_FALSE(state->lock_prompts()->untracked_since);
  EXPECT_FALSE(pending_kind());
}

TEST_F(NudgeEngine, AChecksRecheckUnderTheLockWhatChangedMeanwhile) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
  };
  const std::vector<Case> cases = {
      {"a timer started", [&] { add_running(project, berlin_in_march(7, 9, 59)); }},
      {"another nudge came", [&] { state->lock_prompts()->nudge = state::OfferedNudge{"other", "aiSession"}; }},
      {"a new stretch began", [&] { state->lock_prompts()->untracked_since = berlin_in_march(7, 9, 59); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM time_entry");
    {
      auto inner = state->lock_prompts();
      inner->nudge.reset();
      inner->untracked_since = berlin_in_march(7, 9, 0);
    }
    clock->set(berlin_in_march(7, 10, 0));
    idle->set(5);
    nudge::nudge_tick(state, host);
    ASSERT_EQ(host.queued(), 1u);
    EXPECT_TRUE(state->lock_prompts()->nudge_check_running);
    // While the check runs, a second tick hands over nothing.
    nudge::nudge_tick(state, host);
    EXPECT_EQ(host.queued(), 1u);
    c.meanwhile();
    host.run_checks();
    EXPECT_FALSE(state->lock_prompts()->nudge_check_running);
    const auto kind = pending_kind();
    EXPECT_TRUE(!kind || *kind == "aiSession");
    EXPECT_FALSE(state->runtime().nudge.last_shown_at);
  }
}

TEST_F(NudgeEngine, ACheckTheRuntimeRefusesLeavesNoRunningMark) {
  host.refuse_tasks = true;
  state->lock_prompts()->untracked_since = berlin_in_march(7, 9, 0);
  tick_at(berlin_in_march(7, 10, 0), 5);
  EXPECT_FALSE(state->lock_prompts()->nudge_check_running);
  EXPECT_FALSE(pending_kind());
}

class EndOfDay : public NudgeEngine {
 protected:
  // Activity every minute from 15:00 local for the given minutes; nothing tracked.
  void active_from_three(int minutes) {
    for (int m = 0; m < minutes; ++m) sample(plus_s(berlin_in_march(7, 15, 0), 60 * m + 5), "Code", "code");
  }
};

TEST_F(EndOfDay, TheReviewComesOnceTheUntrackedMinutesAndTheIdleTimeAreReached) {
  const Instant after_five = berlin_in_march(7, 17, 10);
  struct Case {
    const char* name;
    int active_minutes;
    double idle;
    Instant now;
    std::function<void(settings::NudgeSettings&)> settings = {};
    bool expected = false;
  };
  const std::vector<Case> cases = {
      {"29 untracked minutes", 29, 200, after_five},
      {"30 untracked minutes after 3 minutes away", 30, 200, after_five, {}, true},
      {"not yet 3 minutes away", 45, 170, after_five},
      {"before the hour", 45, 200, berlin_in_march(7, 16, 59)},
      {"switched off", 45, 200, after_five, [](auto& s) { s.end_of_day_enabled = false; }},
      {"a lower least number", 20, 200, after_five, [](auto& s) { s.end_of_day_min_untracked = 5; }, true},
      {"stretches under 15 minutes are no review's business", 14, 200, after_five,
       [](auto& s) { s.end_of_day_min_untracked = 5; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM activity_sample");
    active_from_three(c.active_minutes);
    auto base = settings::NudgeSettings{};
    base.enabled = true;
    if (c.settings) c.settings(base);
    set_settings([&](settings::AppSettings& all) { all.nudge = base; });
    set_book([](state::NudgeRuntime& book) { book = {}; });
    state->lock_prompts()->nudge.reset();
    tick_at(c.now, c.idle);
    EXPECT_EQ(pending_kind(), c.expected ? std::optional<std::string>("endOfDayReview") : std::nullopt);
  }
}

TEST_F(EndOfDay, TheReviewSumsTheDaysUntrackedBlocksAndComesOnceADay) {
  active_from_three(40);
  for (int m = 0; m < 20; ++m) sample(plus_s(berlin_in_march(7, 16, 0), 60 * m + 5), "Code", "code");
  add_finished(project, berlin_in_march(7, 15, 30), berlin_in_march(7, 15, 50));  // splits the first run
  tavo_core::log::Capture capture;
  const Instant now = berlin_in_march(7, 17, 5);
  tick_at(now, 200);

  const auto request = pending();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, ipc::NudgeKind::end_of_day_review);
  EXPECT_EQ(request->untracked_start, now);
  EXPECT_FALSE(request->suggestion);
  EXPECT_FALSE(request->dominant_app_name);
  ASSERT_TRUE(request->review);
  EXPECT_EQ(request->review->untracked_minutes, 50);  // 15:00-15:30 and 16:00-16:20; the entry covers the rest
  EXPECT_EQ(request->review->block_count, 2);
  EXPECT_EQ(state->runtime().nudge.last_review_date, now);
  EXPECT_FALSE(state->runtime().nudge.last_shown_at);
  EXPECT_TRUE(capture.contains(Level::info, nudge::kLogTarget, "nudge: endOfDayReview (50 min untracked)"));

  state->lock_prompts()->nudge.reset();
  tick_at(berlin_in_march(7, 18, 30), 400);
  EXPECT_FALSE(pending_kind());
  // The next day it may come again.
  for (int m = 0; m < 40; ++m) sample(plus_s(berlin_in_march(10, 15, 0), 60 * m + 5), "Code", "code");
  tick_at(berlin_in_march(10, 17, 30), 400);
  EXPECT_EQ(pending_kind(), "endOfDayReview");
}

TEST_F(EndOfDay, TheReviewTickDoesNotTryTheForgotToStartNudge) {
  active_from_three(10);  // too little for the review
  state->lock_prompts()->untracked_since = berlin_in_march(7, 16, 30);
  tick_at(berlin_in_march(7, 17, 10), 200);
  EXPECT_FALSE(pending_kind());
  // Back at the keyboard: the review's idle condition no longer holds, the stretch is nudged.
  tick_at(berlin_in_march(7, 17, 11), 5);
  EXPECT_EQ(pending_kind(), "forgotToStart");
}

class DayStart : public NudgeEngine {};

TEST_F(DayStart, AWakeOnANewWorkdayOffersTheFirstTimerOncePerDay) {
  struct Case {
    const char* name;
    Instant now;
    std::function<void()> before = {};
    bool expected = false;
  };
  const std::vector<Case> cases = {
      {"a wake at 09:00 on a Friday", berlin_in_march(7, 9, 0), {}, true},
      {"a wake at 07:59", berlin_in_march(7, 7, 59)},
      {"a day that had one", berlin_in_march(7, 9, 0),
       [&] { set_book([](state::NudgeRuntime& b) { b.last_day_start_date = berlin_in_march(7, 8, 5); }); }},
      {"yesterday's does not count", berlin_in_march(7, 9, 0),
       [&] { set_book([](state::NudgeRuntime& b) { b.last_day_start_date = berlin_in_march(6, 9, 0); }); }, true},
      {"a timer runs", berlin_in_march(7, 9, 0), [&] { add_running(project, berlin_in_march(7, 8, 59)); }},
      {"muted", berlin_in_march(7, 9, 0), [&] { set_book([](state::NudgeRuntime& b) { b.muted_until = berlin_in_march(8, 0, 0); }); }},
      {"snoozed", berlin_in_march(7, 9, 0),
       [&] { set_book([](state::NudgeRuntime& b) { b.snoozed_until = berlin_in_march(7, 9, 30); }); }},
      {"switched off", berlin_in_march(7, 9, 0),
       [&] { set_settings([](settings::AppSettings& s) { s.nudge.enabled = false; }); }},
      {"the panel in use", berlin_in_march(7, 9, 0), [&] { host.in_use = true; }},
      {"an idle-recovery prompt", berlin_in_march(7, 9, 0),
       [&] { state->lock_prompts()->idle_recovery = state::PendingIdleRecovery{"i1", {}, berlin_in_march(7, 8, 0)}; }},
      {"a check is running", berlin_in_march(7, 9, 0), [&] { state->lock_prompts()->nudge_check_running = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM time_entry");
    set_book([](state::NudgeRuntime& book) { book = {}; });
    set_settings([](settings::AppSettings& s) { s.nudge.enabled = true; });
    host.in_use = false;
    {
      auto inner = state->lock_prompts();
      inner->nudge.reset();
      inner->idle_recovery.reset();
      inner->nudge_check_running = false;
      inner->untracked_since = plus_s(c.now, -600);
    }
    if (c.before) c.before();
    clock->set(c.now);
    nudge::nudge_day_start(*state, host);
    EXPECT_EQ(pending_kind(), c.expected ? std::optional<std::string>("dayStart") : std::nullopt);
    if (c.expected) {
      EXPECT_FALSE(state->lock_prompts()->untracked_since);
      EXPECT_EQ(state->runtime().nudge.last_day_start_date, c.now);
      EXPECT_EQ(state->runtime().nudge.last_shown_at, c.now);
      const auto request = pending();
      EXPECT_EQ(request->untracked_start, c.now);
      ASSERT_TRUE(request->suggestion);
      EXPECT_EQ(request->suggestion->project_id, project);
      EXPECT_FALSE(request->dominant_app_name);
    }
  }
}

TEST_F(DayStart, TwoWakesInQuickSuccessionRaiseOneNudge) {
  clock->set(berlin_in_march(7, 9, 0));
  nudge::nudge_day_start(*state, host);
  const auto first = pending();
  ASSERT_TRUE(first);
  clock->set(berlin_in_march(7, 9, 1));
  nudge::nudge_day_start(*state, host);
  EXPECT_EQ(pending()->id, first->id);
}

TEST(NudgeWorkHours, HoursAndWeekdaysOfTheLocalCalendar) {
  const auto berlin_zone = *tavo_core::calc::calendar::Calendar::from_zone_name("Europe/Berlin", 2);
  settings::NudgeSettings s;
  EXPECT_TRUE(nudge::in_work_hours(s, berlin_zone, berlin_in_march(7, 8, 0)));
  EXPECT_FALSE(nudge::in_work_hours(s, berlin_zone, berlin_in_march(7, 19, 0)));
  EXPECT_FALSE(nudge::in_work_hours(s, berlin_zone, berlin_in_march(9, 12, 0)));  // Sunday
  s.workdays = {1};
  EXPECT_TRUE(nudge::in_work_hours(s, berlin_zone, berlin_in_march(9, 12, 0)));
  // 23:30 UTC on Friday is already Saturday in Berlin.
  s.workdays = {7};
  s.work_start_hour = 0;
  EXPECT_TRUE(nudge::in_work_hours(s, berlin_zone, utc(2025, 3, 7, 23, 30)));
}

TEST(NudgeLogInstant, DateTimeWithItsFractionAndUtc) {
  EXPECT_EQ(nudge::log_instant(utc(2025, 3, 7, 8, 12)), "2025-03-07 08:12:00 UTC");
  EXPECT_EQ(nudge::log_instant(utc(2025, 3, 7, 8, 12, 3, 500'000'000)), "2025-03-07 08:12:03.500 UTC");
}

}  // namespace
}  // namespace tavo_app::testing
