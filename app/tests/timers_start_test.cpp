#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

namespace ot = orchestrator::timers;
using ot::StartMode;
using ot::StartSource;
using ot::TimerStartParams;
using std::chrono::milliseconds;

class StartTimer : public StateFixture {
 protected:
  ot::TimerResult<std::string> start(const std::string& project, StartMode mode = StartMode::replace,
                                     StartSource source = StartSource::panel) {
    TimerStartParams params;
    params.project_id = project;
    params.description = "Work";
    params.mode = mode;
    params.source = source;
    params.label_fallback = true;
    return ot::start_timer(*state, params);
  }
  std::optional<std::string> description_of(const std::string& id) {
    auto entry = store().get_entry(id);
    return entry && *entry ? (*entry)->entry_description : std::nullopt;
  }
  std::optional<Instant> start_of(const std::string& id) {
    auto entry = store().get_entry(id);
    return entry && *entry ? (*entry)->start_time : std::nullopt;
  }
};

TEST_F(StartTimer, ReplaceEndsTheRunningEntryAtNowAndParallelKeepsIt) {
  const std::string site = add_project("Site");
  const std::string docs = add_project("Docs");
  auto first = start(site);
  ASSERT_TRUE(first) << first.error();
  clock->advance(milliseconds(120'000));
  auto second = start(docs);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(end_of(*first), clock->utc_now());
  EXPECT_EQ(running_count(), 1);

  clock->advance(milliseconds(2'000));
  auto third = start(site, StartMode::parallel);
  ASSERT_TRUE(third);
  EXPECT_EQ(running_count(), 2);
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>{"time_entry_started", "time_entry_started", "time_entry_started"}));
  EXPECT_EQ(app->surface_->count(surface::PanelEvent::Kind::TimerStarted), 3u);
}

TEST_F(StartTimer, ARepeatWithinOneAndAHalfSecondsReturnsTheFirstEntry) {
  const std::string site = add_project("Site");
  auto first = start(site);
  ASSERT_TRUE(first);
  tavo_core::log::Capture capture;
  clock->advance(milliseconds(300));
  std::string upper = site;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto again = start(upper);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, ot::kLogTarget, "timer start deduplicated (" + upper + ")"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);

  clock->advance(milliseconds(1'199));  // 1.499 s after the first start
  EXPECT_EQ(*start(site), *first);
  clock->advance(milliseconds(1));  // exactly 1.5 s
  auto later = start(site);
  ASSERT_TRUE(later);
  EXPECT_NE(*later, *first);
  EXPECT_FALSE(store().get_entry(*first).value()->is_running);
}

TEST_F(StartTimer, ARepeatInAnotherModeOrAfterAStopStartsAnew) {
  const std::string site = add_project("Site");
  auto first = start(site);
  ASSERT_TRUE(first);
  auto parallel = start(site, StartMode::parallel);
  ASSERT_TRUE(parallel);
  EXPECT_NE(*parallel, *first);
  EXPECT_EQ(running_count(), 2);

  ASSERT_TRUE(ot::stop_timer_at(*state, *parallel, std::nullopt));
  auto after_stop = start(site, StartMode::parallel);
  ASSERT_TRUE(after_stop);
  EXPECT_NE(*after_stop, *parallel);
}

TEST_F(StartTimer, AnInstallRefusesEvenARepeatedStart) {
  const std::string site = add_project("Site");
  auto first = start(site);
  ASSERT_TRUE(first);
  state->install_gate().lock()->installing = true;
  auto refused = start(site);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tavo is installing an update. Try again after it restarts.");
  EXPECT_FALSE(state->lock_runtime()->timer_start_running);
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(start(site).error(), "Tavo installiert ein Update. Versuche es nach dem Neustart erneut.");
}

TEST_F(StartTimer, ArchivedProjectsAndClientsAreNotFound) {
  const std::string archived = add_project("Old");
  exec("UPDATE project SET is_active = 0 WHERE id = '" + archived + "'");
  const std::string of_archived_client = add_project("Gone", "Former");
  exec("UPDATE client SET is_active = 0 WHERE id = '" + client_of(of_archived_client) + "'");
  for (const auto& language : {"en", "de"}) {
    set_settings([&](settings::AppSettings& s) { s.language = language; });
    for (const auto& project : {archived, of_archived_client, std::string("nothing")}) {
      auto refused = start(project);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "Client or project not found") << project << " " << language;
    }
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
  EXPECT_TRUE(webhooks->names().empty());
}

TEST_F(StartTimer, AStoreThatCannotReadTheClientSaysSoInsteadOfNotFound) {
  const std::string site = add_project("Site");
  exec("ALTER TABLE client RENAME TO client_elsewhere");
  auto refused = start(site);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error(), "Client or project not found");
  EXPECT_NE(refused.error().find("no such table: client"), std::string::npos) << refused.error();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
}

TEST_F(StartTimer, BackdatingFailsWhenTheDaysEntriesCannotBeRead) {
  // A finished entry of today whose end the store cannot read: the untracked beginning is unknown.
  const std::string site = add_project("Site");
  add_finished(site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 5));
  exec("UPDATE time_entry SET end_time = X'00'");
  EXPECT_FALSE(ot::local_day_range(*state, clock->utc_now()));

  state->lock_prompts()->untracked_since = utc(2025, 3, 7, 8, 50);
  TimerStartParams params{site, "x", std::nullopt, StartMode::replace, true, false, StartSource::panel};
  auto started = ot::start_timer(*state, params);
  ASSERT_FALSE(started);
  EXPECT_EQ(running_count(), 0);
  EXPECT_TRUE(state->lock_prompts()->untracked_since);
}

TEST_F(StartTimer, BackdatingStartsAtTheUntrackedBeginningOfToday) {
  // 12:00 UTC is 13:00 in Berlin; the local day began at 23:00 UTC the day before.
  const std::string site = add_project("Site");
  add_finished(site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 5));
  struct Case {
    const char* name;
    Instant untracked_since;
    Instant expected;
  };
  const Case cases[] = {
      {"last end after untracked", utc(2025, 3, 7, 8, 50), utc(2025, 3, 7, 9, 5)},
      {"untracked after last end", utc(2025, 3, 7, 9, 30), utc(2025, 3, 7, 9, 30)},
  };
  for (const auto& c : cases) {
    state->lock_prompts()->untracked_since = c.untracked_since;
    TimerStartParams params{site, "x", std::nullopt, StartMode::replace, true, false, StartSource::panel};
    auto started = ot::start_timer(*state, params);
    ASSERT_TRUE(started) << c.name;
    EXPECT_EQ(start_of(*started), c.expected) << c.name;
    EXPECT_FALSE(state->lock_prompts()->untracked_since) << c.name;
    ASSERT_TRUE(ot::stop_timer_at(*state, *started, std::nullopt));
    clock->advance(milliseconds(2'000));
    exec("DELETE FROM time_entry WHERE id = '" + *started + "'");
  }
}

TEST_F(StartTimer, BackdatingWithoutAnEntryTodayStartsAtLocalMidnightAndNotWhileATimerRuns) {
  const std::string site = add_project("Site");
  const std::string docs = add_project("Docs");
  state->lock_prompts()->untracked_since = utc(2025, 3, 6, 9, 0);
  TimerStartParams params{site, "x", std::nullopt, StartMode::parallel, true, false, StartSource::panel};
  auto started = ot::start_timer(*state, params);
  ASSERT_TRUE(started);
  EXPECT_EQ(start_of(*started), utc(2025, 3, 6, 23, 0));

  state->lock_prompts()->untracked_since = utc(2025, 3, 7, 11, 0);
  params.project_id = docs;
  auto while_running = ot::start_timer(*state, params);
  ASSERT_TRUE(while_running);
  EXPECT_EQ(start_of(*while_running), clock->utc_now());
}

TEST_F(StartTimer, AnExplicitStartIsNeverInTheFuture) {
  const std::string site = add_project("Site");
  const std::string docs = add_project("Docs");
  TimerStartParams params{site, "x", plus_s(clock->utc_now(), 600), StartMode::replace, false, false, StartSource::nudge};
  auto future = ot::start_timer(*state, params);
  ASSERT_TRUE(future);
  EXPECT_EQ(start_of(*future), clock->utc_now());

  clock->advance(milliseconds(3'600'000));
  params = {docs, "y", plus_s(clock->utc_now(), -600), StartMode::replace, false, false, StartSource::nudge};
  auto past = ot::start_timer(*state, params);
  ASSERT_TRUE(past);
  EXPECT_EQ(start_of(*past), plus_s(clock->utc_now(), -600));
  EXPECT_EQ(end_of(*future), clock->utc_now());
}

TEST_F(StartTimer, ABlankDescriptionBecomesTheWorkingOnLabelOnlyWithTheFallback) {
  const std::string site = add_project("  Site  ");
  TimerStartParams params{site, "   ", std::nullopt, StartMode::parallel, false, true, StartSource::panel};
  auto labelled = ot::start_timer(*state, params);
  ASSERT_TRUE(labelled);
  EXPECT_EQ(description_of(*labelled), "Working on Site");

  const std::string other = add_project("Other");
  params = {other, "   ", std::nullopt, StartMode::parallel, false, false, StartSource::mcp};
  auto kept = ot::start_timer(*state, params);
  ASSERT_TRUE(kept);
  EXPECT_EQ(description_of(*kept), "   ");
  params.description = "  Review  ";
  clock->advance(milliseconds(2'000));  // past the repeat window
  auto trimmed = ot::start_timer(*state, params);
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(description_of(*trimmed), "Review");
}

TEST_F(StartTimer, ADeepLinkKeepsAnAiSessionNudgeAndEveryOtherStartWithdrawsIt) {
  const std::string site = add_project("Site");
  state->lock_prompts()->nudge = state::OfferedNudge{"n1", "aiSession"};
  ASSERT_TRUE(start(site, StartMode::parallel, StartSource::deepLink));
  EXPECT_TRUE(state->lock_prompts()->nudge);
  state->lock_prompts()->nudge = state::OfferedNudge{"n2", "forgotToStart"};
  clock->advance(milliseconds(2'000));
  ASSERT_TRUE(start(site, StartMode::parallel, StartSource::deepLink));
  EXPECT_FALSE(state->lock_prompts()->nudge);
  state->lock_prompts()->nudge = state::OfferedNudge{"n3", "aiSession"};
  clock->advance(milliseconds(2'000));
  ASSERT_TRUE(start(site, StartMode::parallel, StartSource::tray));
  EXPECT_FALSE(state->lock_prompts()->nudge);
}

TEST_F(StartTimer, TheOnboardingProjectLeavesThePanelAlone) {
  const std::string site = add_project("Site");
  const std::string docs = add_project("Docs");
  state->lock_windows()->onboarding_preselection = site;
  ASSERT_TRUE(start(site, StartMode::replace, StartSource::onboarding));
  EXPECT_EQ(app->surface_->count(surface::PanelEvent::Kind::TimerStarted), 0u);
  EXPECT_FALSE(state->lock_windows()->onboarding_preselection);
  ASSERT_TRUE(start(docs));
  EXPECT_EQ(app->surface_->count(surface::PanelEvent::Kind::TimerStarted), 1u);
}

TEST_F(StartTimer, RecentProjectsKeepTheFiveLatestAndLearnTheForegroundApp) {
  std::vector<std::string> projects;
  for (int i = 0; i < 6; ++i) projects.push_back(add_project("P" + std::to_string(i)));
  state->lock_windows()->foreground_app = services::ForegroundApp{"org.gnome.Terminal", std::nullopt, clock->utc_now()};
  for (const auto& p : projects) {
    ASSERT_TRUE(start(p));
    clock->advance(milliseconds(2'000));
  }
  ASSERT_TRUE(start(projects[2]));
  const auto runtime = state->runtime();
  EXPECT_EQ(runtime.recent_project_ids,
            (std::vector<std::string>{projects[2], projects[5], projects[4], projects[3], projects[1]}));
  EXPECT_EQ(runtime.app_project_associations.at("org.gnome.Terminal").at(projects[2]), 2);
  // The file holds the same.
  EXPECT_EQ(state::PersistedRuntime::load(paths.state_file()).recent_project_ids, runtime.recent_project_ids);

  // Sources that do not count as the user's choice leave the list alone.
  const std::string mcp = add_project("Mcp");
  ASSERT_TRUE(start(mcp, StartMode::replace, StartSource::mcp));
  EXPECT_EQ(state->runtime().recent_project_ids.front(), projects[2]);
}

TEST_F(StartTimer, ConcurrentStartsAndStopsLoseAndDoubleNothing) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 5;
  std::vector<std::string> projects;
  for (int i = 0; i < kThreads; ++i) projects.push_back(add_project("T" + std::to_string(i)));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Parallel starts never collide with the repeat rule: the clock moves on by itself.
        clock->advance_monotonic(milliseconds(2'000));
        auto started = start(projects[t], StartMode::parallel);
        if (!started) {
          ++failures;
          continue;
        }
        if (!ot::stop_timer_at(*state, *started, std::nullopt)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), kThreads * kRounds);
  EXPECT_EQ(running_count(), 0);

  // Replacing starts from every thread at once leave exactly one timer running.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (!start(projects[t])) ++failures;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(running_count(), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), kThreads * kRounds + kThreads);
}

}  // namespace
}  // namespace tavo_app::testing
