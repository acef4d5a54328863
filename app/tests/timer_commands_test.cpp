// The timer commands through the dispatcher: what the front end sends, what it gets back, and
// what a refused call leaves behind.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "command_dispatch_fixture.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::ordered_json;

class TimerCommands : public CommandDispatch {
 protected:
  static ordered_json start_request(const std::string& project, const std::string& source = "panel",
                            const std::string& mode = "replace") {
    return {{"request", {{"projectId", project}, {"mode", mode}, {"source", source}, {"backdateToUntracked", false}}}};
  }
  std::int64_t entry_count() { return query_int("SELECT COUNT(*) FROM time_entry"); }
};

TEST_F(TimerCommands, AFailedStartIsShownAsAnAlertOnlyWhenNoPanelAsked) {
  struct Case {
    const char* source;
    bool alert;
  };
  const Case cases[] = {{"panel", false},   {"suggestion", false}, {"chip", false},     {"continue", false},
                        {"tray", true},     {"nudge", false},      {"onboarding", false}, {"recovery", false},
                        {"mcp", false},     {"deepLink", true},    {"cli", true}};
  std::size_t alerts_so_far = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(refused("start_timer", start_request("nothing", c.source)), "Client or project not found") << c.source;
    std::lock_guard lock(alerts->mutex);
    alerts_so_far += c.alert ? 1 : 0;
    ASSERT_EQ(alerts->errors.size(), alerts_so_far) << c.source;
    if (c.alert) {
      EXPECT_EQ(alerts->errors.back(),
                (std::pair<std::string, std::string>{"timer.error.startFailed", "Client or project not found"}));
    }
  }
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(state->lock_windows()->last_error, state->translate_with_args("timer.error.startFailed", {"Client or project not found"}));
}

TEST_F(TimerCommands, ARepeatedStartWithinASecondAndAHalfAnswersTheSameEntry) {
  const std::string site = add_project("Site");
  const ordered_json first = ok("start_timer", start_request(site));
  clock->advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(ok("start_timer", start_request(site)), first);
  EXPECT_EQ(entry_count(), 1);
  EXPECT_EQ(webhooks->names(), std::vector<std::string>{"time_entry_started"});
  // From 1.5 s on it starts again; the replace mode stops the first.
  clock->advance(std::chrono::milliseconds(500));
  const ordered_json second = ok("start_timer", start_request(site));
  EXPECT_NE(second, first);
  EXPECT_EQ(entry_count(), 2);
  EXPECT_EQ(running_count(), 1);
}

TEST_F(TimerCommands, AnEndWithAnOffsetIsTheSameInstantInUtc) {
  clock->set(utc(2025, 3, 7, 16, 0));
  const std::string site = add_project("Site");
  const std::string id = ok("start_timer", start_request(site));
  clock->set(utc(2025, 3, 7, 17, 0));
  EXPECT_EQ(ok("stop_timer_at", {{"entryId", id}, {"endTime", "2025-03-07T17:30:00+01:00"}}), ordered_json(nullptr));
  EXPECT_EQ(end_of(id), utc(2025, 3, 7, 16, 30));
}

TEST_F(TimerCommands, AnEndAheadOfTheClockIsRefusedBeyondTheToleranceAndTheTimerRuns) {
  const std::string site = add_project("Site");
  const std::string id = ok("start_timer", start_request(site));
  clock->advance(std::chrono::minutes(10));
  const auto now = clock->utc_now();
  const std::string future = state->translate_with_args("timer.error.stopAtFuture");
  for (int seconds : {91, 120, 3600}) {
    const auto end = tavo_core::format_rfc3339_utc(plus_s(now, seconds));
    EXPECT_EQ(refused("stop_timer_at", {{"entryId", id}, {"endTime", end}}), future) << seconds;
    EXPECT_EQ(running_count(), 1);
  }
  // Without an offset the decoder refuses before any timer is touched.
  EXPECT_TRUE(refused("stop_timer_at", {{"entryId", id}, {"endTime", "2025-03-07T12:05:00"}})
                  .starts_with("invalid args `endTime` for command `stop_timer_at`: "));
  EXPECT_EQ(running_count(), 1);
  // Up to 90 s ahead the clock's own time is taken.
  EXPECT_EQ(ok("stop_timer_at", {{"entryId", id}, {"endTime", tavo_core::format_rfc3339_utc(plus_s(now, 60))}}),
            ordered_json(nullptr));
  EXPECT_EQ(end_of(id), now);
}

TEST_F(TimerCommands, UpdatingAStoppedEntryIsRefusedAndChangesNothing) {
  const std::string site = add_project("Site");
  const std::string id = ok("start_timer", start_request(site));
  ASSERT_EQ(ok("stop_timer", {{"entryId", id}}), ordered_json(nullptr));
  const auto before = store().get_entry(id).value();
  const ordered_json input{{"description", "Late"}, {"projectId", ""}, {"startTime", "2025-03-07T11:00:00Z"}};
  const std::string text = refused("update_running_entry", {{"entryId", id}, {"input", input}});
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(store().get_entry(id).value()->entry_description, before->entry_description);
  EXPECT_EQ(store().get_entry(id).value()->start_time, before->start_time);
  // Stopping it again, or an unknown entry, is no failure.
  EXPECT_EQ(ok("stop_timer", {{"entryId", id}}), ordered_json(nullptr));
  EXPECT_EQ(ok("stop_timer", {{"entryId", "none"}}), ordered_json(nullptr));
  EXPECT_EQ(ok("stop_all_timers"), ordered_json(nullptr));
}

}  // namespace
}  // namespace tavo_app::testing
