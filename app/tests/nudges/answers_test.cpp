// The answers to nudges and the AI session review, applied to a real store and state.json, and
// through the command `nudge_act` as the nudge window sends it.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_dispatch_fixture.hpp"
#include "nudges/nudge_host_fake.hpp"
#include "state_fixture.hpp"
#include "tavo_app/small_windows/nudge/answers.hpp"
#include "tavo_app/small_windows/nudge/engine.hpp"
#include "tavo_app/small_windows/nudge/nudges.hpp"
#include "tavo_app/orchestrator/power.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

namespace nudge = orchestrator::nudge;
using nudge::NudgeAction;
using tavo_core::log::Level;

Instant berlin(unsigned month, unsigned day, unsigned hour, unsigned minute) {
  // Berlin is one hour ahead of UTC in winter and two in summer (from 30 March 2025 on).
  const int offset = (month > 3 || (month == 3 && day > 30) || (month == 3 && day == 30 && hour >= 3)) ? 2 : 1;
  return plus_s(utc(2025, month, day, hour, minute), -3600 * offset);
}

class NudgeAnswers : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    project = add_project("Website");
    clock->set(berlin(3, 7, 10, 0));
  }

  // Makes a nudge of the kind pending, as the engine would; its id.
  std::string offer(ipc::NudgeKind kind, std::optional<std::string> app = std::nullopt,
                    Instant untracked_start = berlin(3, 7, 9, 12)) {
    std::optional<ipc::NudgeSuggestion> suggestion;
    if (kind != ipc::NudgeKind::end_of_day_review) suggestion = ipc::NudgeSuggestion{client_of(project), project, "Website"};
    std::optional<ipc::ReviewSummary> review;
    if (kind == ipc::NudgeKind::end_of_day_review) review = ipc::ReviewSummary{45, 2};
    auto request = nudge::new_nudge_request(kind, untracked_start, clock->utc_now(), suggestion, std::move(app), review,
                                            std::nullopt);
    state::OfferedNudge offered{request.id, std::string(enum_text(kind)), request};
    state->lock_prompts()->nudge = offered;
    return request.id;
  }

  nudge::AnswerResult answer(const std::string& id, NudgeAction action) {
    return nudge::answer_nudge(*state, host, id, action);
  }

  // A finished entry of the project as agent tracking writes it, and its session's review nudge.
  nudge::AiSessionRecord session(std::int64_t wallclock, std::int64_t active) {
    const Instant start = berlin(3, 7, 8, 0);
    const Instant end = plus_s(start, 60 * wallclock);
    add_finished(project, start, end);
    const std::string id = query_text("SELECT id FROM time_entry ORDER BY rowid DESC LIMIT 1");
    exec("UPDATE time_entry SET duration = " + std::to_string(wallclock) + " WHERE id = '" + id + "'");
    return nudge::AiSessionRecord{id, client_of(project), project, "Website", wallclock, active, start, end};
  }
  std::int64_t open_reviews() { return query_int("SELECT COUNT(*) FROM open_ai_review"); }
  std::string pending_id() {
    auto inner = state->lock_prompts();
    return inner->nudge ? inner->nudge->id : std::string();
  }

  QueuedNudgeHost host;
  std::string project;
};

TEST_F(NudgeAnswers, AStaleAnswerChangesNothing) {
  const std::string id = offer(ipc::NudgeKind::forgot_to_start, "Code");
  tavo_core::log::Capture capture;
  EXPECT_TRUE(answer("not-that-one", NudgeAction::later));
  EXPECT_TRUE(capture.contains(Level::info, nudge::kLogTarget, "stale nudge answer ignored (not-that-one)"));
  EXPECT_EQ(pending_id(), id);
  EXPECT_EQ(state->runtime().nudge, state::NudgeRuntime{});

  // Answered once; the second answer for the same id is stale.
  EXPECT_TRUE(answer(id, NudgeAction::later));
  EXPECT_TRUE(capture.contains(Level::info, nudge::kLogTarget, "nudge " + id + " (ForgotToStart): Later"));
  const auto after_first = state->runtime().nudge;
  EXPECT_TRUE(answer(id, NudgeAction::later));
  EXPECT_EQ(state->runtime().nudge, after_first);
}

TEST_F(NudgeAnswers, EveryDismissalOfThePlainNudgesSnoozes) {
  const std::vector<ipc::NudgeKind> kinds = {ipc::NudgeKind::forgot_to_start, ipc::NudgeKind::day_start,
                                             ipc::NudgeKind::end_of_day_review};
  const std::vector<NudgeAction> dismissals = {NudgeAction::later,      NudgeAction::close,   NudgeAction::timeout,
                                               NudgeAction::bookActive, NudgeAction::discard, NudgeAction::bookWallclock};
  for (auto kind : kinds) {
    for (auto action : dismissals) {
      SCOPED_TRACE(std::string(enum_text(kind)) + " " + std::string(enum_text(action)));
      state->update_runtime([](state::PersistedRuntime& runtime) { runtime.nudge = {}; });
      const std::string id = offer(kind);
      EXPECT_TRUE(answer(id, action));
      EXPECT_EQ(pending_id(), "");
      EXPECT_EQ(state->runtime().nudge.snoozed_until, plus_s(clock->utc_now(), 90 * 60));
      EXPECT_EQ(running_count(), 0);
      EXPECT_EQ(host.reviews_opened, 0);
    }
  }
  // Saved at once.
  auto saved = state::PersistedRuntime::load(paths.state_file());
  EXPECT_EQ(saved.nudge.snoozed_until, plus_s(clock->utc_now(), 90 * 60));
}

TEST_F(NudgeAnswers, ASnoozeOfZeroMinutesLastsOne) {
  set_settings([](settings::AppSettings& s) { s.nudge.snooze_minutes = 0; });
  EXPECT_TRUE(answer(offer(ipc::NudgeKind::day_start), NudgeAction::close));
  EXPECT_EQ(state->runtime().nudge.snoozed_until, plus_s(clock->utc_now(), 60));
}

TEST_F(NudgeAnswers, TheThirdIgnoredNudgeOfAnApplicationSuppressesIt) {
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(answer(offer(ipc::NudgeKind::forgot_to_start, "Code"), i == 2 ? NudgeAction::timeout : NudgeAction::later));
    const auto book = state->runtime().nudge;
    EXPECT_EQ(book.ignore_counts.at("Code"), i);
    EXPECT_EQ(book.suppressed_apps, i >= 3 ? std::vector<std::string>{"Code"} : std::vector<std::string>{});
  }
  EXPECT_TRUE(answer(offer(ipc::NudgeKind::forgot_to_start, "Browser"), NudgeAction::close));
  EXPECT_EQ(state->runtime().nudge.suppressed_apps, (std::vector<std::string>{"Code"}));
  EXPECT_EQ(state->runtime().nudge.ignore_counts.at("Browser"), 1);
  // Without an application nothing is counted.
  EXPECT_TRUE(answer(offer(ipc::NudgeKind::forgot_to_start), NudgeAction::later));
  EXPECT_EQ(state->runtime().nudge.ignore_counts.size(), 2u);
}

TEST_F(NudgeAnswers, MuteForTodayEndsAtTheMidnightThatClosesTodayAlsoWhenTheClocksChange) {
  struct Case {
    const char* name;
    Instant now;
    Instant until;
  };
  const std::vector<Case> cases = {
      {"in the morning", berlin(3, 7, 10, 0), berlin(3, 8, 0, 0)},
      {"at 23:30", berlin(3, 7, 23, 30), berlin(3, 8, 0, 0)},
      // The 30th of March has 23 hours and the 26th of October 25: the mute still ends at the
      // midnight that closes today, not 24 hours on (which would take all of the 30th, or end
      // before it began on the 26th).
      {"the evening before the clocks go forward", berlin(3, 29, 23, 30), berlin(3, 30, 0, 0)},
      {"the night the clocks go back", utc(2025, 10, 25, 22, 30), utc(2025, 10, 26, 23, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock->set(c.now);
    EXPECT_TRUE(answer(offer(ipc::NudgeKind::forgot_to_start, "Code"), NudgeAction::muteToday));
    EXPECT_EQ(state->runtime().nudge.muted_until, c.until);
    EXPECT_FALSE(state->runtime().nudge.snoozed_until);
    EXPECT_TRUE(state->runtime().nudge.ignore_counts.empty());
  }
}

TEST_F(NudgeAnswers, TrackStartsTheSuggestedProjectAtTheStretchsStart) {
  struct Case {
    const char* name;
    ipc::NudgeKind kind;
    std::optional<std::string> app;
    Instant untracked_start;
    std::string description;
  };
  const Instant shown = clock->utc_now();
  const std::vector<Case> cases = {
      {"forgot to start with an application", ipc::NudgeKind::forgot_to_start, "Code", berlin(3, 7, 9, 12), "Code"},
      {"forgot to start without one", ipc::NudgeKind::forgot_to_start, std::nullopt, berlin(3, 7, 9, 12), "Website"},
      {"the day start: when it was shown", ipc::NudgeKind::day_start, std::nullopt, shown, "Website"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM time_entry");
    state->lock_prompts()->untracked_since = berlin(3, 7, 9, 12);
    EXPECT_TRUE(answer(offer(c.kind, c.app, c.untracked_start), NudgeAction::track));
    ASSERT_EQ(running_count(), 1);
    EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE is_running = 1"), c.description);
    EXPECT_EQ(query_text("SELECT start_time FROM time_entry WHERE is_running = 1"),
              tavo_core::format_db_timestamp(c.untracked_start));
    EXPECT_FALSE(state->lock_prompts()->untracked_since);
    EXPECT_FALSE(state->runtime().nudge.snoozed_until);
  }
}

TEST_F(NudgeAnswers, AFailedTimerStartFailsTheAnswerWithTheTimerErrorText) {
  const std::string id = offer(ipc::NudgeKind::forgot_to_start, "Code");
  exec("UPDATE project SET is_active = 0");
  state->lock_prompts()->untracked_since = berlin(3, 7, 9, 12);
  auto result = answer(id, NudgeAction::track);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Couldn't start timer: ")) << result.error();
  ASSERT_EQ(alerts->errors.size(), 1u);
  EXPECT_EQ(alerts->errors[0].first, "timer.error.startFailed");
  EXPECT_EQ(state->lock_windows()->last_error, result.error());
  EXPECT_EQ(pending_id(), "");
  EXPECT_FALSE(state->lock_prompts()->untracked_since);
}

TEST_F(NudgeAnswers, TheDayReviewOpensInTheMainWindowOrElseThePanel) {
  struct Case {
    const char* name;
    ipc::NudgeKind kind;
    NudgeAction action;
    bool surfaces;
    bool window_fails;
    int opened;
    int panels;
  };
  const std::vector<Case> cases = {
      {"track on the end-of-day review", ipc::NudgeKind::end_of_day_review, NudgeAction::track, true, false, 1, 0},
      {"review on a forgot-to-start nudge", ipc::NudgeKind::forgot_to_start, NudgeAction::review, true, false, 1, 0},
      {"the main window cannot be opened", ipc::NudgeKind::day_start, NudgeAction::review, true, true, 1, 1},
      {"no window surfaces yet", ipc::NudgeKind::end_of_day_review, NudgeAction::review, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.reviews_opened = host.panels_shown = 0;
    host.surfaces = c.surfaces;
    host.review_fails = c.window_fails;
    tavo_core::log::Capture capture;
    EXPECT_TRUE(answer(offer(c.kind), c.action));
    EXPECT_EQ(host.reviews_opened, c.opened);
    EXPECT_EQ(host.panels_shown, c.panels);
    EXPECT_EQ(capture.contains(Level::warn, nudge::kLogTarget, "day review: main window failed (no display), opening the panel"),
              c.window_fails);
    EXPECT_EQ(state->runtime().nudge, state::NudgeRuntime{});
    EXPECT_EQ(running_count(), 0);
  }
}

class AiSessionReview : public NudgeAnswers {};

TEST_F(AiSessionReview, RaisingTheReviewRemembersItAndReplacesAnyPendingNudge) {
  const std::string replaced = offer(ipc::NudgeKind::forgot_to_start, "Code");
  const auto record = session(30, 12);
  tavo_core::log::Capture capture;
  nudge::nudge_ai_session(*state, record);
  EXPECT_TRUE(capture.contains(Level::info, nudge::kLogTarget, "nudge: aiSession"));

  EXPECT_EQ(open_reviews(), 1);
  EXPECT_EQ(query_int("SELECT active_minutes FROM open_ai_review"), 12);
  EXPECT_EQ(query_int("SELECT wallclock_minutes FROM open_ai_review"), 30);
  EXPECT_EQ(query_text("SELECT active_end FROM open_ai_review"),
            tavo_core::format_db_timestamp(plus_s(record.start, 12 * 60)));

  state::OfferedNudge pending;
  {
    auto inner = state->lock_prompts();
    ASSERT_TRUE(inner->nudge);
    pending = *inner->nudge;
  }
  EXPECT_EQ(pending.kind, "aiSession");
  EXPECT_EQ(pending.ai_session, record);
  ASSERT_TRUE(pending.request);
  EXPECT_EQ(pending.request->untracked_start, record.start);
  EXPECT_EQ(pending.request->shown_at, clock->utc_now());
  ASSERT_TRUE(pending.request->ai_session);
  EXPECT_TRUE(pending.request->ai_session->choice_available);
  EXPECT_EQ(pending.request->ai_session->entry_id, record.entry_id);
  EXPECT_EQ(pending.request->suggestion->project_id, project);

  // The replaced nudge's answer is stale and books nothing.
  EXPECT_TRUE(answer(replaced, NudgeAction::later));
  EXPECT_EQ(pending_id(), pending.id);
  EXPECT_EQ(state->runtime().nudge, state::NudgeRuntime{});

  // Without a choice the review keeps no active end.
  nudge::nudge_ai_session(*state, session(30, 30));
  EXPECT_EQ(open_reviews(), 2);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM open_ai_review WHERE active_end IS NULL"), 1);
  EXPECT_FALSE(state->lock_prompts()->nudge->request->ai_session->choice_available);
}

TEST_F(AiSessionReview, EachSettlingAnswerShapesTheEntryAndClosesTheReview) {
  struct Case {
    const char* name;
    std::int64_t active;
    NudgeAction action;
    std::optional<std::int64_t> end_minutes;  // after the start; none: the entry is gone
  };
  const std::vector<Case> cases = {
      {"book the active minutes", 12, NudgeAction::bookActive, 12},
      {"track books the active minutes when there is a choice", 12, NudgeAction::track, 12},
      {"keep the wall-clock time", 12, NudgeAction::bookWallclock, 30},
      {"discard", 12, NudgeAction::discard, std::nullopt},
      {"track without active minutes changes nothing", 0, NudgeAction::track, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM open_ai_review");
    exec("DELETE FROM time_entry");
    const auto record = session(30, c.active);
    nudge::nudge_ai_session(*state, record);
    {
      std::lock_guard lock(webhooks->mutex);
      webhooks->events.clear();
    }
    EXPECT_TRUE(answer(pending_id(), c.action));
    EXPECT_EQ(open_reviews(), 0);
    EXPECT_EQ(pending_id(), "");
    if (c.end_minutes) {
      EXPECT_EQ(end_of(record.entry_id), plus_s(record.start, 60 * *c.end_minutes));
    } else {
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
    }
    const bool changed = c.action == NudgeAction::bookActive || c.action == NudgeAction::discard ||
                         (c.action == NudgeAction::track && c.active > 0);
    // A change of the entry goes out to the webhooks.
    EXPECT_EQ(!webhooks->names().empty(), changed);
    EXPECT_EQ(state->runtime().nudge, state::NudgeRuntime{});
  }
}

TEST_F(AiSessionReview, AnswersThatDoNotSettleLeaveTheReviewOpen) {
  for (auto action : {NudgeAction::later, NudgeAction::muteToday, NudgeAction::close, NudgeAction::timeout,
                      NudgeAction::review}) {
    SCOPED_TRACE(std::string(enum_text(action)));
    exec("DELETE FROM open_ai_review");
    exec("DELETE FROM time_entry");
    const auto record = session(30, 12);
    nudge::nudge_ai_session(*state, record);
    EXPECT_TRUE(answer(pending_id(), action));
    EXPECT_EQ(pending_id(), "");
    EXPECT_EQ(open_reviews(), 1);
    EXPECT_EQ(end_of(record.entry_id), record.end);
    EXPECT_EQ(state->runtime().nudge, state::NudgeRuntime{});
  }
}

TEST_F(AiSessionReview, AStoreThatCannotBeReadKeepsTheReviewOpenAndSaysSo) {
  const auto record = session(30, 12);
  nudge::nudge_ai_session(*state, record);
  const std::string id = pending_id();
  exec("ALTER TABLE time_entry RENAME TO time_entry_away");
  tavo_core::log::Capture capture;
  auto result = answer(id, NudgeAction::bookActive);
  exec("ALTER TABLE time_entry_away RENAME TO time_entry");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("time_entry"), std::string::npos) << result.error();
  EXPECT_TRUE(capture.contains(Level::error, nudge::kLogTarget, "AI session book failed: "));
  EXPECT_EQ(open_reviews(), 1);
  EXPECT_EQ(end_of(record.entry_id), record.end);
}

TEST_F(AiSessionReview, AMissingEntryClosesTheReviewWithoutBooking) {
  const auto record = session(30, 12);
  nudge::nudge_ai_session(*state, record);
  const std::string id = pending_id();
  exec("DELETE FROM time_entry");
  EXPECT_TRUE(answer(id, NudgeAction::bookActive));
  EXPECT_EQ(open_reviews(), 0);
}

TEST_F(AiSessionReview, AnInvoicedEntryIsNotDiscarded) {
  const auto record = session(30, 12);
  exec("UPDATE time_entry SET zg_invoice_ref = 'inv-1' WHERE id = '" + record.entry_id + "'");
  nudge::nudge_ai_session(*state, record);
  tavo_core::log::Capture capture;
  auto result = answer(pending_id(), NudgeAction::discard);
  ASSERT_FALSE(result);
  EXPECT_TRUE(capture.contains(Level::error, nudge::kLogTarget, "AI session discard failed: "));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
  EXPECT_EQ(open_reviews(), 1);
}

TEST_F(AiSessionReview, AgentTrackingsTaskRaisesTheReviewOnlyWhileTheStateLives) {
  runtime::Runtime runtime;
  const auto record = session(30, 12);
  // Agent tracking's task holds the state weakly.
  std::promise<void> done;
  runtime.spawn([weak = std::weak_ptr<state::AppState>(state), record, &done] {
    nudge::show_session_nudge(weak, record);
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::string raised = pending_id();
  EXPECT_EQ(state->lock_prompts()->nudge->kind, "aiSession");

  // A state that is gone is not reached.
  nudge::show_session_nudge(std::weak_ptr<state::AppState>(), record);
  EXPECT_EQ(pending_id(), raised);
  EXPECT_EQ(open_reviews(), 1);
}

// The command as the nudge window sends it, over the program's nudges.
class NudgeActCommand : public CommandDispatchWith<nlohmann::json, StateShell> {};

TEST_F(NudgeActCommand, TheWindowsAnswerReachesTheEngine) {
  auto host = std::make_shared<QueuedNudgeHost>();
  auto nudges = std::make_shared<nudge::Nudges>(host);
  env.nudge_actions = nudges;
  const std::string project = add_project("Website");
  const auto request = nudge::new_nudge_request(ipc::NudgeKind::forgot_to_start, clock->utc_now(), clock->utc_now(),
                                                ipc::NudgeSuggestion{client_of(project), project, "Website"}, "Code",
                                                std::nullopt, std::nullopt);
  state->lock_prompts()->nudge = state::OfferedNudge{request.id, "forgotToStart", request};

  auto reply = send("nudge_act", nlohmann::json{{"nudgeId", request.id}, {"action", "later"}}.dump(), "nudge");
  EXPECT_EQ(reply->wait(), std::make_pair(true, nlohmann::json(nullptr)));
  EXPECT_FALSE(state->lock_prompts()->nudge);
  EXPECT_EQ(state->runtime().nudge.ignore_counts.at("Code"), 1);

  // A failed start is the command's failure text.
  exec("UPDATE project SET is_active = 0");
  state->lock_prompts()->nudge = state::OfferedNudge{request.id, "forgotToStart", request};
  auto failed = send("nudge_act", nlohmann::json{{"nudgeId", request.id}, {"action", "track"}}.dump(), "panel");
  auto [ok, text] = failed->wait();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(text.get<std::string>().starts_with("Couldn't start timer: ")) << text;
}

TEST_F(NudgeActCommand, TheProgramsNudgesRunTheirChecksOnTheRuntime) {
  auto nudges = nudge::Nudges::program();
  nudges->connect(runtime, shell);
  const std::string project = add_project("Website");
  state->update_runtime([&](state::PersistedRuntime& r) { r.push_recent_project(project); });
  set_settings([](settings::AppSettings& s) { s.nudge.enabled = true; });
  app->surface_registered = false;
  clock->set(berlin(3, 7, 10, 0));
  idle->set(5);
  state->lock_prompts()->untracked_since = berlin(3, 7, 9, 0);

  orchestrator::StartParts parts;
  nudge::attach(parts, nudges, state);
  ASSERT_TRUE(parts.nudge_tick);
  ASSERT_TRUE(parts.nudge_day_start);
  parts.nudge_tick(*state);
  tavo_testing::wait_until([&] {
    auto inner = state->lock_prompts();
    return inner->nudge && !inner->nudge_check_running;
  });
  auto inner = state->lock_prompts();
  ASSERT_TRUE(inner->nudge);
  EXPECT_EQ(inner->nudge->kind, "forgotToStart");
  EXPECT_FALSE(inner->nudge_check_running);
}

TEST_F(NudgeActCommand, AWakeOnAWorkdayMorningOffersTheDayStart) {
  auto nudges = nudge::Nudges::program();
  nudges->connect(runtime, shell);
  const std::string project = add_project("Website");
  state->update_runtime([&](state::PersistedRuntime& r) { r.push_recent_project(project); });
  set_settings([](settings::AppSettings& s) { s.nudge.enabled = true; });
  app->surface_registered = false;
  clock->set(berlin(3, 7, 8, 30));

  orchestrator::StartParts parts;
  nudge::attach(parts, nudges, state);
  // The wake's follow-up: the timers' recovery of the sleep, then the day start.
  orchestrator::run_wake_follow_up(state, clock->utc_now(), 8 * 3600.0, parts.nudge_day_start);
  {
    auto inner = state->lock_prompts();
    ASSERT_TRUE(inner->nudge);
    EXPECT_EQ(inner->nudge->kind, "dayStart");
  }
  // A second wake the same morning offers nothing new.
  state->lock_prompts()->nudge.reset();
  orchestrator::run_wake_follow_up(state, clock->utc_now(), 60.0, parts.nudge_day_start);
  EXPECT_FALSE(state->lock_prompts()->nudge);
}

TEST(ProgramNudges, BeforeTheyAreConnectedTheyTakeNoTask) {
  nudge::ShellNudgeHost host;
  EXPECT_FALSE(host.spawn([] {}));
}

}  // namespace
}  // namespace tavo_app::testing
