// The day review commands and the reset of all entries, called through the dispatcher on a
// real store, with fakes for the suite sync's matcher and handle.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/services/suite_link.hpp"
#include "tavo_app/json/instant_text.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/support.hpp"
#include "tavo_storage/bookkeeping_inputs.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::json;
using services::suite::MeetingMatch;
using tavo_storage::ProposalSource;

class FakeMatcher final : public services::suite::MeetingMatcher {
 public:
  std::vector<MeetingMatch> meeting_proposals(const std::optional<std::filesystem::path>& container,
                                              const std::vector<tavo_core::Client>&,
                                              const std::vector<tavo_core::Project>&,
                                              const std::vector<tavo_core::TimeEntry>&,
                                              const std::vector<tavo_core::TimeEntry>& to_match) const override {
    std::vector<std::string> ids;
    for (const auto& e : to_match) ids.push_back(e.id);
    {
      std::lock_guard lock(mutex);
      containers.push_back(container);
      asked.push_back(ids);
    }
    if (on_call) on_call(asked.size());
    return matches;
  }
  mutable std::mutex mutex;
  mutable std::vector<std::optional<std::filesystem::path>> containers;
  mutable std::vector<std::vector<std::string>> asked;
  std::vector<MeetingMatch> matches;
  std::function<void(std::size_t call)> on_call;
};

class FakeSuiteSync final : public services::suite::SuiteEntrySync {
 public:
  std::optional<std::string> invoice_title_for_ref(std::string_view) const override { return std::nullopt; }
  void remove_entries_and_reuplift(const std::vector<std::string>& ids) const override {
    std::lock_guard lock(mutex);
    removed.push_back(ids);
  }
  tavo_core::Result<void, std::string> align_for_edges(std::string_view entry_id,
                                                       const std::optional<std::string>& target) const override {
    std::lock_guard lock(mutex);
    aligned.emplace_back(std::string(entry_id), target);
    return tavo_core::ok;
  }
  mutable std::mutex mutex;
  mutable std::vector<std::vector<std::string>> removed;
  mutable std::vector<std::pair<std::string, std::optional<std::string>>> aligned;
};

class ReviewCommands : public CommandDispatchWith<json, StateShell> {
 protected:
  void SetUp() override {
    CommandDispatchWith::SetUp();
    env.meetings = matcher;
  }
  // The review's tests wait for snapshots as the shell gets them: on the publisher's thread.
  void start_publisher() override { state::AppState::start_publisher(state); }

  json review(int offset) {
    auto [ok, value] = call("get_day_review", {{"dayOffset", offset}});
    EXPECT_TRUE(ok) << value;
    return value;
  }
  void link_suite() {
    services::SuiteServices link{dir.path() / "suite", false, nullptr, nullptr};
    link.entries = suite_sync;
    ASSERT_TRUE(state->services().suite->set(std::move(link)));
  }
  // An entry without a project, from start to end (plain SQL, as a sync would write it).
  void add_unassigned(const std::string& id, Instant start, Instant end) {
    exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running) VALUES ('" + id +
         "', 'Standup', '" + tavo_core::format_db_timestamp(start) + "', '" + tavo_core::format_db_timestamp(end) +
         "', 0, 0)");
  }
  // The data revision once every snapshot request made so far was handled: a request marked as
  // a data change moves it, a plain one (the marker sent here) does not.
  std::uint64_t settled_data_revision() {
    const std::size_t before = app->emitted().size();
    state->request_snapshot(false);
    app->wait_for(before + 1);
    return state->data_revision();
  }
  static std::set<std::string> kinds(const json& review) {
    std::set<std::string> out;
    for (const auto& p : review["proposals"]) out.insert(p["kind"].get<std::string>());
    return out;
  }
  static const json* proposal_of_kind(const json& review, const std::string& kind) {
    for (const auto& p : review["proposals"]) {
      if (p["kind"] == kind) return &p;
    }
    return nullptr;
  }

  std::shared_ptr<FakeMatcher> matcher = std::make_shared<FakeMatcher>();
  std::shared_ptr<FakeSuiteSync> suite_sync = std::make_shared<FakeSuiteSync>();
};

TEST_F(ReviewCommands, TheReviewOfADayHasTheFrontEndsShape) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const std::string project = add_project("Design");
  add_unassigned("pelu-m1", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  matcher->matches = {MeetingMatch{"PELU-M1", project, ProposalSource::PeluProject}};

  auto reply = send("get_day_review", json{{"dayOffset", 0}}.dump());
  ASSERT_TRUE(reply->wait().first);
  const auto ordered = nlohmann::ordered_json::parse(reply->text());
  const json today = json::parse(reply->text());
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"dayOffset", "dayStart", "day", "proposals", "dismissedCount",
                                            "captureEnabled"}));
  EXPECT_EQ(today["dayOffset"], 0);
  EXPECT_EQ(today["dayStart"], "2025-03-06T23:00:00Z");
  EXPECT_EQ(today["day"], "2025-03-07");
  EXPECT_EQ(today["dismissedCount"], 0);
  EXPECT_EQ(today["captureEnabled"], false);
  const json* meeting = proposal_of_kind(today, "meeting");
  ASSERT_NE(meeting, nullptr) << today;
  std::vector<std::string> proposal_keys;
  for (const auto& [key, value] : ordered["proposals"][0].items()) proposal_keys.push_back(key);
  EXPECT_EQ(proposal_keys, (std::vector<std::string>{"key", "kind", "source", "start", "end", "durationMinutes",
                                                     "projectId", "clientId", "projectName", "clientName",
                                                     "description", "appName", "entryId", "invoiced"}));
  EXPECT_EQ((*meeting)["durationMinutes"], 60);
  EXPECT_EQ((*meeting)["source"], "peluProject");
  EXPECT_EQ((*meeting)["projectId"], project);
  EXPECT_EQ((*meeting)["projectName"], "Design");
  EXPECT_EQ((*meeting)["clientName"], "Acme");
  EXPECT_EQ((*meeting)["entryId"], "pelu-m1");
  EXPECT_EQ((*meeting)["appName"], nullptr);
  EXPECT_EQ((*meeting)["invoiced"], false);
  // The matcher was asked about the day's entries without a project, without a suite store.
  ASSERT_EQ(matcher->asked.size(), 1u);
  EXPECT_EQ(matcher->asked[0], std::vector<std::string>{"pelu-m1"});
  EXPECT_EQ(matcher->containers[0], std::nullopt);

  for (const auto& p : today["proposals"]) {
    EXPECT_GE(p["durationMinutes"].get<std::int64_t>(), 0) << p;
    EXPECT_LE(p["end"].get<std::string>(), "2025-03-07T12:00:00Z") << "a proposal runs into the future: " << p;
  }
}

TEST_F(ReviewCommands, OffsetsAreClampedToTodayAndTheOldestDay) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const json future = review(3);
  EXPECT_EQ(future["dayOffset"], 0);
  EXPECT_EQ(future["day"], "2025-03-07");

  const json oldest = review(-40000);
  EXPECT_EQ(oldest["dayOffset"], -36500);
  const auto day = *tavo_core::Date::from_ymd(2025, 3, 7)->plus_days(-36500);
  EXPECT_EQ(oldest["day"], fmt::format("{:04}-{:02}-{:02}", day.year(), day.month(), day.day()));
}

// On the days the clocks change the review runs from local midnight to local midnight, 23 or
// 25 hours: recorded activity is proposed up to the day's two midnights and no further, and an
// entry belongs to the local day its start falls on.
TEST_F(ReviewCommands, DaysWhenTheClocksChangeRunFromMidnightToMidnight) {
  struct Case {
    const char* name;
    Instant now;
    const char* day;
    Instant day_start;
    Instant day_end;
  };
  const Case cases[] = {
      {"spring forward, 23 hours", utc(2025, 3, 31, 10, 0), "2025-03-30", utc(2025, 3, 29, 23, 0),
       utc(2025, 3, 30, 22, 0)},
      {"fall back, 25 hours", utc(2025, 10, 27, 10, 0), "2025-10-26", utc(2025, 10, 25, 22, 0),
       utc(2025, 10, 26, 23, 0)},
  };
  set_settings([](settings::AppSettings& s) { s.activity_capture_enabled = true; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock->set(c.now);
    exec("DELETE FROM time_entry");
    exec("DELETE FROM activity_sample");
    // Activity around both midnights, every 30 seconds for 20 minutes on each side.
    for (const Instant midnight : {c.day_start, c.day_end}) {
      for (int i = -40; i < 40; ++i) {
        ASSERT_TRUE(store().insert_activity_sample("org.gnome.Terminal", std::string("Terminal"), std::nullopt,
                                                   plus_s(midnight, i * 30)));
      }
    }
    const std::string inside = std::string("inside-") + c.day, after = std::string("after-") + c.day;
    add_unassigned(inside, plus_s(c.day_end, -90 * 60), plus_s(c.day_end, -70 * 60));  // 22:30 local
    add_unassigned(after, c.day_end, plus_s(c.day_end, 20 * 60));                      // 00:00 of the next day

    const json yesterday = review(-1);
    EXPECT_EQ(yesterday["day"], c.day);
    EXPECT_EQ(yesterday["dayStart"], tavo_core::format_rfc3339_utc(c.day_start));
    std::set<std::string> entries;
    std::vector<std::pair<std::string, std::string>> activity;
    for (const auto& p : yesterday["proposals"]) {
      if (p["kind"] == "meeting") entries.insert(p["entryId"].get<std::string>());
      if (p["kind"] == "activity") activity.emplace_back(p["start"], p["end"]);
    }
    EXPECT_EQ(entries, std::set<std::string>{inside}) << yesterday;
    const std::vector<std::pair<std::string, std::string>> expected{
        {tavo_core::format_rfc3339_utc(c.day_start), tavo_core::format_rfc3339_utc(plus_s(c.day_start, 20 * 60))},
        {tavo_core::format_rfc3339_utc(plus_s(c.day_end, -20 * 60)), tavo_core::format_rfc3339_utc(c.day_end)}};
    EXPECT_EQ(activity, expected) << yesterday;

    const json today = review(0);
    EXPECT_EQ(today["dayStart"], tavo_core::format_rfc3339_utc(c.day_end));
    std::set<std::string> today_entries;
    for (const auto& p : today["proposals"]) {
      if (p["kind"] == "meeting") today_entries.insert(p["entryId"].get<std::string>());
    }
    EXPECT_EQ(today_entries, std::set<std::string>{after}) << today;
  }
}

TEST_F(ReviewCommands, HidingAProposalIsKeptOnceAndShowingItAgainIsHarmless) {
  clock->set(utc(2025, 3, 7, 12, 0));
  add_unassigned("e1", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  const json before = review(0);
  const json* meeting = proposal_of_kind(before, "meeting");
  ASSERT_NE(meeting, nullptr);
  const std::string key = (*meeting)["key"];

  for (const char* bad : {"has blank", "", "dot.ted", "ümlaut"}) {
    auto [ok, value] = call("set_day_proposal_dismissed", {{"dayOffset", 0}, {"key", bad}, {"dismissed", true}});
    EXPECT_EQ(std::make_pair(ok, value), std::make_pair(false, json("Proposal is required"))) << bad;
  }
  auto [long_ok, long_value] =
      call("set_day_proposal_dismissed", {{"dayOffset", 0}, {"key", std::string(161, 'a')}, {"dismissed", true}});
  EXPECT_FALSE(long_ok);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM dismissed_proposal"), 0);

  auto [missing_ok, missing] = call("set_day_proposal_dismissed", {{"dayOffset", 0}, {"key", key}});
  EXPECT_FALSE(missing_ok);
  EXPECT_TRUE(missing.get<std::string>().starts_with("invalid args `dismissed` for command `set_day_proposal_dismissed`"))
      << missing;
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM dismissed_proposal"), 0);

  for (int i = 0; i < 2; ++i) {
    auto [ok, hidden] = call("set_day_proposal_dismissed", {{"dayOffset", 0}, {"key", key}, {"dismissed", true}});
    ASSERT_TRUE(ok) << hidden;
    EXPECT_EQ(hidden["dismissedCount"], 1);
    EXPECT_EQ(proposal_of_kind(hidden, "meeting"), nullptr);
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM dismissed_proposal"), 1);
  EXPECT_EQ(query_text("SELECT day FROM dismissed_proposal"), "2025-03-07");

  auto [never_ok, unchanged] =
      call("set_day_proposal_dismissed", {{"dayOffset", 0}, {"key", "never-hidden"}, {"dismissed", false}});
  ASSERT_TRUE(never_ok);
  EXPECT_EQ(unchanged["dismissedCount"], 1);

  auto [shown_ok, shown] = call("set_day_proposal_dismissed", {{"dayOffset", 0}, {"key", key}, {"dismissed", false}});
  ASSERT_TRUE(shown_ok);
  EXPECT_EQ(shown, before);
}

TEST_F(ReviewCommands, AcceptingBooksChosenProposalsAndCountsTheRest) {
  clock->set(utc(2025, 3, 7, 12, 0));
  link_suite();
  const std::string design = add_project("Design");
  const std::string ops = add_project("Ops", "Beta");
  exec("UPDATE project SET zg_engagement_id = 'zarvo:ranvo/engagement/e-ops' WHERE id = '" + ops + "'");
  add_unassigned("pelu-a", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  add_unassigned("pelu-b", utc(2025, 3, 7, 9, 30), utc(2025, 3, 7, 10, 0));
  add_unassigned("pelu-c", utc(2025, 3, 7, 10, 30), utc(2025, 3, 7, 11, 0));
  matcher->matches = {MeetingMatch{"pelu-b", design, ProposalSource::EarlierTitle}};
  const json before = review(0);
  std::map<std::string, std::string> key_of;  // entry id or "gap" -> key
  for (const auto& p : before["proposals"]) {
    key_of[p["entryId"].is_null() ? std::string("gap") : p["entryId"].get<std::string>()] = p["key"];
  }
  ASSERT_TRUE(key_of.contains("gap") && key_of.contains("pelu-a") && key_of.contains("pelu-b")) << before;

  // Nothing chosen: nothing changes and no snapshot is asked for.
  const std::uint64_t revision = settled_data_revision();
  auto [empty_ok, empty] = call("accept_day_proposals", {{"dayOffset", 0}, {"choices", json::array()}});
  ASSERT_TRUE(empty_ok) << empty;
  EXPECT_EQ(empty["accepted"], 0);
  EXPECT_EQ(empty["skipped"], 0);
  EXPECT_EQ(empty["failed"], 0);
  EXPECT_EQ(empty["error"], nullptr);
  EXPECT_EQ(empty["review"], before);
  EXPECT_EQ(settled_data_revision(), revision);

  std::string upper_a = key_of["pelu-a"];
  for (auto& ch : upper_a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const json choices = json::array({
      {{"key", upper_a}, {"projectId", ops}},              // letter case differs: still that proposal
      {{"key", key_of["pelu-b"]}, {"projectId", "x.y"}},  // no valid project: its own suggestion
      {{"key", key_of["gap"]}},                           // a gap without a project
      {{"key", "range-0"}},                               // no such proposal
      {{"key", "bad key"}},                               // not a key
      {{"key", key_of["pelu-c"]}, {"projectId", "no-such-project"}},
  });
  auto [ok, outcome] = call("accept_day_proposals", {{"dayOffset", 0}, {"choices", choices}});
  ASSERT_TRUE(ok) << outcome;
  EXPECT_EQ(outcome["accepted"], 2);
  EXPECT_EQ(outcome["skipped"], 3);
  EXPECT_EQ(outcome["failed"], 1);
  EXPECT_EQ(outcome["error"], "Client or project not found") << outcome;
  EXPECT_EQ(query_text("SELECT project_id FROM time_entry WHERE id = 'pelu-a'"), ops);
  EXPECT_EQ(query_text("SELECT project_id FROM time_entry WHERE id = 'pelu-b'"), design);
  EXPECT_EQ(query_text("SELECT COALESCE(project_id, '') FROM time_entry WHERE id = 'pelu-c'"), "");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 3);
  // The review after the bookings no longer offers them.
  std::set<std::string> left;
  for (const auto& p : outcome["review"]["proposals"]) {
    if (!p["entryId"].is_null()) left.insert(p["entryId"].get<std::string>());
  }
  EXPECT_EQ(left, std::set<std::string>{"pelu-c"});
  // Webhooks, the suite links and a snapshot followed the bookings.
  EXPECT_EQ(webhooks->events.size(), 2u);
  ASSERT_EQ(suite_sync->aligned.size(), 2u);
  EXPECT_EQ(suite_sync->aligned[0], std::make_pair(std::string("pelu-a"),
                                                   std::optional<std::string>("zarvo:ranvo/engagement/e-ops")));
  EXPECT_EQ(suite_sync->aligned[1], std::make_pair(std::string("pelu-b"), std::optional<std::string>()));
  EXPECT_EQ(settled_data_revision(), revision + 1);
  EXPECT_EQ(matcher->containers.back(), dir.path() / "suite");
}

TEST_F(ReviewCommands, AGapBookedWithAChosenProjectGetsTheDefaultDescription) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const std::string design = add_project("Design");
  add_finished(design, utc(2025, 3, 7, 7, 0), utc(2025, 3, 7, 8, 0));
  add_finished(design, utc(2025, 3, 7, 9, 0), utc(2025, 3, 7, 10, 0));
  const json before = review(0);
  const json* gap = proposal_of_kind(before, "gap");
  ASSERT_NE(gap, nullptr) << before;
  auto [ok, outcome] = call("accept_day_proposals",
                            {{"dayOffset", 0}, {"choices", json::array({{{"key", (*gap)["key"]}, {"projectId", design}}})}});
  ASSERT_TRUE(ok) << outcome;
  EXPECT_EQ(outcome["accepted"], 1);
  EXPECT_EQ((*gap)["start"], "2025-03-07T08:00:00Z");
  EXPECT_EQ((*gap)["durationMinutes"], 60);
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE is_manual = 1"), "Backfill");
  EXPECT_EQ(query_text("SELECT start_time FROM time_entry WHERE is_manual = 1"),
            tavo_core::format_db_timestamp(*state::parse_state_instant((*gap)["start"].get<std::string>())));
}

TEST_F(ReviewCommands, AnAiSessionKeepsItsOwnProjectWhateverTheChoiceSays) {
  clock->set(utc(2025, 3, 7, 14, 0));
  const std::string design = add_project("Design");
  const std::string ops = add_project("Ops");
  add_finished(design, utc(2025, 3, 7, 11, 0), utc(2025, 3, 7, 13, 0));
  const std::string session = query_text("SELECT id FROM time_entry");
  ASSERT_TRUE(store().upsert_open_ai_review(tavo_storage::OpenAiReview{session, utc(2025, 3, 7, 12, 0), 60, 120},
                                            clock->utc_now()));
  const json before = review(0);
  const json* ai = proposal_of_kind(before, "aiSession");
  ASSERT_NE(ai, nullptr) << before;
  EXPECT_EQ((*ai)["source"], "aiSession");
  EXPECT_EQ((*ai)["projectId"], design);
  EXPECT_EQ((*ai)["durationMinutes"], 60);
  auto [ok, outcome] = call("accept_day_proposals",
                            {{"dayOffset", 0}, {"choices", json::array({{{"key", (*ai)["key"]}, {"projectId", ops}}})}});
  ASSERT_TRUE(ok) << outcome;
  EXPECT_EQ(outcome["accepted"], 1);
  EXPECT_EQ(query_text("SELECT project_id FROM time_entry WHERE id = '" + session + "'"), design);
  EXPECT_EQ(*end_of(session), utc(2025, 3, 7, 12, 0));
  EXPECT_EQ(proposal_of_kind(outcome["review"], "aiSession"), nullptr);
}

// A failure after the bookings were committed does not turn them into a failed call.
TEST_F(ReviewCommands, ARebuildThatFailsAfterBookingsStillReportsThem) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const std::string design = add_project("Design");
  add_unassigned("pelu-a", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  add_unassigned("pelu-b", utc(2025, 3, 7, 9, 30), utc(2025, 3, 7, 10, 0));
  const json before = review(0);
  std::string key_a;
  for (const auto& p : before["proposals"]) {
    if (p["entryId"] == "pelu-a") key_a = p["key"];
  }
  ASSERT_FALSE(key_a.empty());
  // The third matcher call is the rebuild after the bookings; the review's own table goes first.
  matcher->on_call = [&](std::size_t n) {
    if (n == 3) exec("DROP TABLE dismissed_proposal");
  };
  tavo_core::log::Capture capture;
  auto [ok, outcome] = call("accept_day_proposals",
                            {{"dayOffset", 0}, {"choices", json::array({{{"key", key_a}, {"projectId", design}}})}});
  ASSERT_TRUE(ok) << outcome;
  EXPECT_EQ(outcome["accepted"], 1);
  EXPECT_EQ(outcome["failed"], 0);
  EXPECT_EQ(outcome["error"], nullptr);
  std::set<std::string> left;
  for (const auto& p : outcome["review"]["proposals"]) {
    if (!p["entryId"].is_null()) left.insert(p["entryId"].get<std::string>());
  }
  EXPECT_EQ(left, std::set<std::string>{"pelu-b"});
  EXPECT_EQ(query_text("SELECT project_id FROM time_entry WHERE id = 'pelu-a'"), design);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::commands::review",
                               "day review not rebuilt after 1 booking(s): "));

  // Without a booking there is nothing to report, and the failure is the answer.
  auto [read_ok, read] = call("get_day_review", {{"dayOffset", 0}});
  EXPECT_FALSE(read_ok);
  EXPECT_TRUE(read.get<std::string>().find("dismissed_proposal") != std::string::npos) << read;
}

TEST_F(ReviewCommands, MeetingProposalsFollowTheEntriesWithoutAProject) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const std::string design = add_project("Design");
  add_unassigned("old", utc(2025, 3, 1, 8, 0), utc(2025, 3, 1, 9, 0));
  add_unassigned("new", utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 0));
  add_unassigned("unmatched", utc(2025, 3, 5, 8, 0), utc(2025, 3, 5, 9, 0));
  add_unassigned("ignored", utc(2025, 3, 4, 8, 0), utc(2025, 3, 4, 9, 0));
  exec("INSERT INTO ignored_entry (entry_id, ignored_at) VALUES ('ignored', '2025-03-07 10:00:00.000')");
  matcher->matches = {MeetingMatch{"old", design, ProposalSource::AttendeeClient},
                      MeetingMatch{"NEW", design, ProposalSource::PeluClient}};
  auto [ok, value] = call("get_meeting_proposals");
  ASSERT_TRUE(ok) << value;
  EXPECT_EQ(value, json::parse(R"([{"entryId":"new","projectId":")" + design + R"(","source":"peluClient"},
                                   {"entryId":"old","projectId":")" + design + R"(","source":"attendeeClient"}])"));
  ASSERT_EQ(matcher->asked.size(), 1u);
  EXPECT_EQ(matcher->asked[0], (std::vector<std::string>{"new", "unmatched", "old"}));
  EXPECT_EQ(matcher->containers[0], std::nullopt);
}

TEST_F(ReviewCommands, WithoutTheMatcherTheReviewHasNoMeetingProposals) {
  env.meetings = nullptr;
  add_unassigned("standup", utc(2025, 3, 5, 9, 0), utc(2025, 3, 5, 9, 30));
  auto [ok, value] = call("get_day_review", {{"dayOffset", 0}});
  EXPECT_TRUE(ok) << value;
  auto [ok_meetings, meetings] = call("get_meeting_proposals");
  ASSERT_TRUE(ok_meetings) << meetings;
  EXPECT_EQ(meetings, json::array());
}

TEST_F(ReviewCommands, UndecodableArgumentsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* command;
    json args;
    const char* starts;
  };
  const Case cases[] = {
      {"get_day_review", json::object(), "invalid args `dayOffset` for command `get_day_review`"},
      {"get_day_review", {{"dayOffset", "today"}}, "invalid args `dayOffset` for command `get_day_review`"},
      {"accept_day_proposals", {{"dayOffset", 0}}, "invalid args `choices` for command `accept_day_proposals`"},
      {"accept_day_proposals", {{"dayOffset", 0}, {"choices", {{{"projectId", "p"}}}}},
       "invalid args `choices` for command `accept_day_proposals`: missing field `key`"},
      {"set_day_proposal_dismissed", {{"key", "a"}, {"dismissed", true}},
       "invalid args `dayOffset` for command `set_day_proposal_dismissed`"},
  };
  for (const auto& c : cases) {
    auto [ok, value] = call(c.command, c.args);
    EXPECT_FALSE(ok) << c.command;
    EXPECT_TRUE(value.get<std::string>().starts_with(c.starts)) << value;
  }
  EXPECT_TRUE(matcher->asked.empty());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM dismissed_proposal"), 0);
}

// The reset's safety copy, with a hook that runs after the copy and before the deletion.
class HookedSnapshotter final : public tavo_storage::DatabaseSnapshotter {
 public:
  tavo_storage::StoreStatus snapshot_database(const tavo_storage::Store& store,
                                              const std::filesystem::path& target) override {
    if (fail) return tavo_core::err(tavo_storage::StoreError::io_other("disk full"));
    TAVO_TRY(tavo_storage::backup::snapshot_database(store, target));
    if (after_copy) after_copy();
    return tavo_core::ok;
  }
  bool fail = false;
  std::function<void()> after_copy;
};

class ResetCommand : public ReviewCommands {
 protected:
  void SetUp() override {
    ReviewCommands::SetUp();
    env.reset_snapshotter = snapshotter;
  }
  std::vector<std::filesystem::path> copies() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(tavo_storage::recovery_dir(*store().path()), ec)) {
      out.push_back(item.path());
    }
    return out;
  }
  std::shared_ptr<HookedSnapshotter> snapshotter = std::make_shared<HookedSnapshotter>();
};

TEST_F(ResetCommand, DeletesEveryEntryAfterASafetyCopyAndTellsTheSuite) {
  clock->set(utc(2025, 3, 7, 12, 0));
  link_suite();
  const std::string design = add_project("Design");
  add_finished(design, utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 0));
  const std::string running = add_running(design, utc(2025, 3, 7, 11, 0));
  add_unassigned("marked", utc(2025, 3, 5, 8, 0), utc(2025, 3, 5, 9, 0));
  exec("INSERT INTO ignored_entry (entry_id, ignored_at) VALUES ('marked', '2025-03-07 10:00:00.000')");
  const std::string finished = query_text("SELECT id FROM time_entry WHERE is_running = 0 AND project_id IS NOT NULL");
  hold_prompts();
  const std::uint64_t revision = settled_data_revision();
  const std::int64_t projects = query_int("SELECT COUNT(*) FROM project");
  tavo_core::log::Capture capture;

  auto [ok, value] = call("reset_all_entries");
  ASSERT_EQ(std::make_pair(ok, value), std::make_pair(true, json(nullptr)));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ignored_entry"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project"), projects);
  ASSERT_EQ(suite_sync->removed.size(), 1u);
  EXPECT_EQ(std::set<std::string>(suite_sync->removed[0].begin(), suite_sync->removed[0].end()),
            (std::set<std::string>{finished, running, "marked"}));
  {
    auto prompts = state->lock_prompts();
    auto windows = state->lock_windows();
    EXPECT_FALSE(prompts->recovery || prompts->idle_recovery || prompts->nudge || windows->highlight ||
                 windows->onboarding_preselection);
  }
  EXPECT_EQ(settled_data_revision(), revision + 1);

  const auto made = copies();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].filename(), "pre-reset-20250307-120000.sqlite");
  auto copy = zarvo_graph::sqlite::Connection::open(made[0], zarvo_graph::sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(copy);
  EXPECT_EQ(**copy->query_text("SELECT COUNT(*) FROM time_entry"), "3");
  EXPECT_EQ(**copy->query_text("SELECT entry_id FROM ignored_entry"), "marked");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::commands::data",
                               "all time entries deleted (3; safety copy Some(\"" + made[0].string() + "\"))"));
}

TEST_F(ResetCommand, AnEmptyStoreStillGetsItsCopyAndTheSuiteHearsNothing) {
  link_suite();
  tavo_core::log::Capture capture;
  const std::uint64_t revision = settled_data_revision();
  auto [ok, value] = call("reset_all_entries");
  ASSERT_EQ(std::make_pair(ok, value), std::make_pair(true, json(nullptr)));
  EXPECT_EQ(copies().size(), 1u);
  EXPECT_TRUE(suite_sync->removed.empty());
  EXPECT_EQ(settled_data_revision(), revision + 1);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::commands::data", "all time entries deleted (0; "));
}

// Another writer adds an entry between the safety copy and the deletion: the copy is made
// again so that it holds the entry, and the suite is told about it with the others.
TEST_F(ResetCommand, AnEntryWrittenDuringTheResetIsCopiedAndNamedToTheSuite) {
  link_suite();
  const std::string design = add_project("Design");
  add_finished(design, utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 0));
  const std::string listed = query_text("SELECT id FROM time_entry");
  int copies_made = 0;
  snapshotter->after_copy = [&] {
    if (++copies_made > 1) return;
    auto other = zarvo_graph::sqlite::Connection::open(*store().path(),
                                                       zarvo_graph::sqlite::Connection::Mode::read_write_create);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, "
                            "is_running) VALUES ('late', 'x', '2025-03-07 11:00:00.000', "
                            "'2025-03-07 11:30:00.000', 30, 0)"));
  };
  tavo_core::log::Capture capture;
  auto [ok, value] = call("reset_all_entries");
  ASSERT_TRUE(ok) << value;
  EXPECT_EQ(copies_made, 2);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
  ASSERT_EQ(suite_sync->removed.size(), 1u);
  EXPECT_EQ(std::set<std::string>(suite_sync->removed[0].begin(), suite_sync->removed[0].end()),
            (std::set<std::string>{listed, "late"}));
  const auto made = copies();
  ASSERT_EQ(made.size(), 1u);
  auto copy = zarvo_graph::sqlite::Connection::open(made[0], zarvo_graph::sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(copy);
  EXPECT_EQ(**copy->query_text("SELECT COUNT(*) FROM time_entry WHERE id IN ('late', '" + listed + "')"), "2");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::commands::data", "all time entries deleted (2; "));
}

// A writer that never stops makes the reset give up without deleting anything.
TEST_F(ResetCommand, WritesAfterEveryCopyLeaveEverythingInPlace) {
  link_suite();
  int copies_made = 0;
  snapshotter->after_copy = [&] {
    ++copies_made;
    exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running) VALUES ('w" +
         std::to_string(copies_made) + "', 'x', '2025-03-07 11:00:00.000', '2025-03-07 11:30:00.000', 30, 0)");
  };
  const std::uint64_t revision = settled_data_revision();
  auto [ok, value] = call("reset_all_entries");
  EXPECT_EQ(std::make_pair(ok, value),
            std::make_pair(false, json("Validation failed: Entries were written during the reset; nothing was deleted")));
  EXPECT_EQ(copies_made, 3);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 3);
  EXPECT_TRUE(suite_sync->removed.empty());
  EXPECT_EQ(settled_data_revision(), revision);
}

TEST_F(ResetCommand, AFailedCopyDeletesNothingAndChangesNothing) {
  link_suite();
  const std::string design = add_project("Design");
  add_finished(design, utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 0));
  hold_prompts();
  snapshotter->fail = true;
  const std::uint64_t revision = settled_data_revision();
  tavo_core::log::Capture capture;
  auto [ok, value] = call("reset_all_entries");
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, state->store_error_text(tavo_storage::StoreError::io_other("disk full")));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
  EXPECT_TRUE(suite_sync->removed.empty());
  EXPECT_EQ(settled_data_revision(), revision);
  EXPECT_TRUE(state->lock_prompts()->recovery.has_value());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::commands::data", "reset of all entries failed: "));
}

TEST_F(ResetCommand, WithoutTheSuiteSyncTheResetStillRuns) {
  const std::string design = add_project("Design");
  add_finished(design, utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 0));
  env.reset_snapshotter = nullptr;  // the store's own copy
  auto [ok, value] = call("reset_all_entries");
  ASSERT_EQ(std::make_pair(ok, value), std::make_pair(true, json(nullptr)));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
  EXPECT_EQ(copies().size(), 1u);
}

}  // namespace
}  // namespace tavo_app::testing
