#include "tavo_app/commands/timers.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "state_fixture.hpp"
#include "tavo_app/commands/nudge.hpp"
#include "tavo_app/orchestrator/internal_area.hpp"
#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/json/instant_text.hpp"
#include "tavo_testing/locale.hpp"

namespace tavo_app::testing {
namespace {

namespace ct = commands::timers;

class Commands : public StateFixture {
 protected:
  // On a pool thread, as the dispatcher runs them.
  template <class F>
  auto on_pool(F work) {
    auto done = runtime.run_blocking(std::move(work));
    EXPECT_TRUE(done) << done.error().message();
    return std::move(done).value();
  }
  ct::CommandResult<std::string> start(const ct::StartTimerRequest& request) {
    return on_pool([&] { return ct::start_timer(*state, request); });
  }
  ct::CommandResult<void> stop(const std::string& id) {
    return on_pool([&] { return ct::stop_timer(*state, id); });
  }
  ct::CommandResult<void> stop_at(const std::string& id, Instant end) {
    return on_pool([&] { return ct::stop_timer_at(*state, id, end); });
  }
  ct::CommandResult<void> stop_all() {
    return on_pool([&] { return ct::stop_all_timers(*state); });
  }

  runtime::Runtime runtime{runtime::Runtime::Options{1, 2}};
};

TEST_F(Commands, StartAndStopOnTheBlockingPool) {
  const std::string site = add_project("Site");
  auto started = start({site, std::nullopt, ct::StartMode::replace, ct::StartSource::panel, false});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(store().get_entry(*started).value()->entry_description, "Working on Site");
  // An end given with an offset is the same UTC instant.
  auto end = state::parse_state_instant("2025-03-07T13:00:00+02:00");
  ASSERT_TRUE(end);
  clock->set(utc(2025, 3, 7, 12, 0));
  EXPECT_FALSE(stop_at(*started, *end));  // 11:00 UTC is before the start
  ASSERT_TRUE(stop(*started));
  EXPECT_TRUE(stop_all());
}

TEST_F(Commands, AFailedStartFromTheTrayIsAlsoReported) {
  auto panel = start({"nothing", std::nullopt, ct::StartMode::replace, ct::StartSource::panel, false});
  ASSERT_FALSE(panel);
  EXPECT_TRUE(alerts->errors.empty());
  auto tray = start({"nothing", std::nullopt, ct::StartMode::replace, ct::StartSource::tray, false});
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error(), "Client or project not found");
  ASSERT_EQ(alerts->errors.size(), 1u);
  EXPECT_EQ(alerts->errors[0], (std::pair<std::string, std::string>{"timer.error.startFailed", "Client or project not found"}));
  EXPECT_EQ(state->lock_windows()->last_error, "Couldn't start timer: Client or project not found");
}

class ThrowingNudges final : public orchestrator::nudge::NudgeActionHandler {
 public:
  tavo_core::Result<void, std::string> apply_nudge_action(const state::AppState&, std::string_view,
                                                          orchestrator::nudge::NudgeAction) override {
    throw std::runtime_error("nudge gone");
  }
};

TEST_F(Commands, ANudgeActionThatThrowsGivesTheJoinErrorText) {
  ThrowingNudges nudges;
  auto result = runtime.run_blocking(
      [&] { return commands::nudge::nudge_act(*state, nudges, "n1", orchestrator::nudge::NudgeAction::later); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "task panicked: nudge gone");
}

TEST_F(Commands, SharedTexts) {
  EXPECT_EQ(ct::timer_running_label(*state, std::string("Site")),
            "A timer is already running (Site). Choose in Tavo whether to switch or start in parallel.");
  EXPECT_EQ(ct::timer_running_label(*state, std::nullopt),
            "A timer is already running. Choose in Tavo whether to switch or start in parallel.");
  auto failed = ct::onboarding_create_failed_message(*state, "disk full");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.entry_id);
  EXPECT_EQ(failed.error, "Couldn’t create: disk full");
  tavo_storage::StoreError overlap(tavo_storage::ValidationError::Kind::OverlappingTimeEntries);
  EXPECT_EQ(state->store_error_text(overlap), "The start overlaps a finished entry of the same project. Pick a start after it ended.");
  tavo_storage::StoreError no_key(tavo_storage::TimeEntryError::Kind::NotFound);
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(state->store_error_text(no_key), "Time entry not found");
  EXPECT_EQ(state->store_error_text(overlap), "Der Beginn überschneidet sich mit einem beendeten Eintrag desselben Projekts. Wähle einen Beginn nach dessen Ende.");
}

TEST(LinkTime, ReadingTheTimeOfALink) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<Instant> expected;
  };
  const Case cases[] = {
      {"no value", std::nullopt, std::nullopt},
      {"empty", "  ", std::nullopt},
      {"offset", "2025-03-07T10:00:00+02:00", utc(2025, 3, 7, 8, 0)},
      {"seconds with a fraction", "  1741334400.1234 ", utc(2025, 3, 7, 8, 0, 0, 123'000'000)},
      {"negative", "-1.5", utc(1969, 12, 31, 23, 59, 58, 500'000'000)},
      {"exponent", "1e3", utc(1970, 1, 1, 0, 16, 40)},
      {"not a number", "NaN", utc(1970, 1, 1, 0, 0)},
      {"infinity", "inf", std::nullopt},
      {"words", "tomorrow", std::nullopt},
      {"hexadecimal", "0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ct::parse_link_time(c.text), c.expected) << c.name;
}

TEST(LinkTime, SecondsReadWithAPointUnderAGermanLocale) {
  const tavo_testing::GermanNumbers german;
  ASSERT_TRUE(german.active());
  EXPECT_EQ(ct::parse_link_time(std::string("1700000000.5")), Instant::from_unix_millis(1'700'000'000'500));
  EXPECT_EQ(ct::parse_link_time(std::string("1700000000,5")), std::nullopt);
}

TEST(LinkTime, ARangeOnOneDayShowsTheEndAsATime) {
  using tavo_core::calc::calendar::LocalDateTime;
  const auto at = [](unsigned day, unsigned hour, unsigned minute) {
    return LocalDateTime::from_civil(2025, 1, day, hour, minute, 0).value();
  };
  struct Case {
    const char* name;
    tavo_core::locale::Locale locale;
    LocalDateTime start;
    LocalDateTime end;
    ct::LinkTimeRange expected;
  };
  const Case cases[] = {
      {"German, one day", {"de-DE", true, 2}, at(13, 10, 0), at(13, 11, 30), {"13.01.25, 10:00", "11:30"}},
      {"German, over midnight", {"de-DE", true, 2}, at(13, 23, 0), at(14, 1, 0), {"13.01.25, 23:00", "14.01.25, 01:00"}},
      {"English, one day", {"en-US", false, 1}, at(13, 10, 0), at(13, 11, 30),
       {"1/13/25, 10:00\u202FAM", "11:30\u202FAM"}},
      {"English, over midnight", {"en-US", false, 1}, at(13, 23, 0), at(14, 1, 0),
       {"1/13/25, 11:00\u202FPM", "1/14/25, 1:00\u202FAM"}},
      {"British, 24 hours", {"en-GB", true, 2}, at(13, 10, 0), at(13, 11, 30), {"13/01/2025, 10:00", "11:30"}},
  };
  for (const Case& c : cases) {
    const auto range = ct::format_link_time_range(c.start, c.end, c.locale);
    EXPECT_EQ(range.start, c.expected.start) << c.name;
    EXPECT_EQ(range.end, c.expected.end) << c.name;
  }
}

class FanOut : public StateFixture {};

TEST_F(FanOut, EveryRecordInOrderAndNothingInTheProbeBuild) {
  const std::string site = add_project("Site");
  const std::string id = add_running(site, plus_s(clock->utc_now(), -600));
  auto ended = store().end_entry(id, clock->utc_now(), clock->utc_now());
  ASSERT_TRUE(ended);
  orchestrator::dispatch_webhooks(*state, ended->changes);
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>{"time_entry_stopped", "time_entry_created"}));
  orchestrator::dispatch_webhooks(*state, {});
  EXPECT_EQ(webhooks->names().size(), 2u);

  state::LoadOptions probe;
  probe.probe_build = true;
  auto probed = load(std::move(probe));
  orchestrator::dispatch_webhooks(*probed, ended->changes);
  EXPECT_EQ(webhooks->names().size(), 2u);
}

TEST_F(FanOut, TheInternalAreaIsNamedInTheInterfaceLanguage) {
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  auto made = orchestrator::ensure_internal_area(*state);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->client.name, "Intern");
  EXPECT_EQ(made->project.name, "Allgemein");
  set_settings([](settings::AppSettings& s) { s.language = "en"; });
  auto again = orchestrator::ensure_internal_area(*state);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->client.name, "Intern");  // kept once created
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 1);
}

TEST_F(FanOut, ListHelpers) {
  namespace lists = orchestrator::lists;
  const std::string site = add_project("Site");
  const std::string a = add_running(site, plus_s(clock->utc_now(), -60));
  exec("INSERT INTO time_entry (id, is_running, start_time) VALUES ('loose', 1, '2025-03-07 11:00:00.000')");
  auto running = store().running_entries();
  ASSERT_TRUE(running);
  auto names = lists::running_project_names(*running, store());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "Site");
  EXPECT_EQ(names[1], std::nullopt);

  tavo_core::Client acme;
  acme.id = "acme";
  acme.name = "Acme";
  tavo_core::Client umlaut;
  umlaut.id = "ÄRGER";
  umlaut.name = "Ärger";
  tavo_core::Project p1;
  p1.id = "p1";
  p1.client_id = "ACME";
  p1.name = "One";
  tavo_core::Project p2;
  p2.id = "p2";
  p2.client_id = "ärger";
  auto rows = lists::project_label_rows({p1, p2}, {acme, umlaut});
  EXPECT_EQ(rows[0].client_name, "Acme");
  EXPECT_EQ(rows[1].client_name, "");  // only A to Z ignore case here
  EXPECT_EQ(rows[1].project_name, "");

  auto map = lists::lowercase_association_map(std::vector<tavo_core::Project>{p1, p2});
  EXPECT_EQ(map.at("p1"), "acme");
  EXPECT_EQ(map.at("p2"), "ärger");
  // Two projects with one key: the later one's client stays (the panel groups by it).
  tavo_core::Project same_key = p1;
  same_key.id = "P1";
  same_key.client_id = "Other";
  EXPECT_EQ(lists::lowercase_association_map(std::vector<tavo_core::Project>{p1, same_key}).at("p1"), "other");

  tavo_core::Project inactive_client_project = p1;
  inactive_client_project.id = "p3";
  tavo_core::Client inactive = acme;
  inactive.is_active = false;
  tavo_core::calc::earnings::EarningsContext lookup({inactive}, {p1, inactive_client_project}, "EUR", {});
  std::set<std::string> usable;
  lists::usable_project_ids({"P1", "p3", "none"}, lookup, usable);
  EXPECT_TRUE(usable.empty());

  EXPECT_TRUE(lists::join_own_folders("/home/u", lists::Platform::windows).empty());
  EXPECT_EQ(lists::join_own_folders("/home/u", lists::Platform::linux_platform).front(), "/home/u/.local/share/tavo");
  (void)a;
}

}  // namespace
}  // namespace tavo_app::testing
