#include "tavo_agents/coordinator/coordinator.hpp"

#include <gtest/gtest.h>

#include "coordinator/scripted_host.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_agents::AgentTool;
using tavo_agents::coordinator::Coordinator;
using tavo_agents::testing::FixedClock;
using tavo_agents::testing::ScriptedHost;
using tavo_core::Instant;

Instant at(std::int64_t seconds, std::uint32_t nanos = 0) { return *Instant::from_unix(1'772'000'000 + seconds, nanos); }

class Coordinating : public ::testing::Test {
 protected:
  Coordinating() {
    host_ = std::make_shared<ScriptedHost>();
    clock_ = std::make_shared<FixedClock>();
    clock_->at = at(10'000);
    host_->now = at(10'000);
    host_->projects["Website"] = {"p1", "Website"};
    for (const char* id : {"entry-1", "entry-2", "entry-3"})
      host_->entries[id] = {id, "p1", "c1", "Website", at(0), at(0)};
    coordinator_ = std::make_unique<Coordinator>(host_, dir_.path() / "live", nullptr, clock_);
    coordinator_->restore_dir = dir_.path() / "restore";
    tavo_core::log::set_min_level(tavo_core::log::Level::debug);
  }

  // What the drain does for a new session: live, one activity instant, timer, status.
  void begin(const std::string& key, std::int64_t second, const std::string& project = "Website") {
    coordinator_->active.insert(key);
    coordinator_->tools[key] = AgentTool::claude;
    coordinator_->activity.record(key, at(second));
    coordinator_->start_session_timer(std::string("repo"), key, project);
    coordinator_->write_status(key, true);
  }
  void activity(const std::string& key, std::int64_t second) {
    coordinator_->activity.record(key, at(second));
    coordinator_->write_status(key, true);
  }

  tavo_testing::TempDir dir_;
  std::shared_ptr<ScriptedHost> host_;
  std::shared_ptr<FixedClock> clock_;
  std::unique_ptr<Coordinator> coordinator_;
  tavo_core::log::Capture log_;
};

TEST_F(Coordinating, TwoSessionsOfAProjectShareOneEntry) {
  begin("s1", 0);
  begin("s2", 10);
  EXPECT_EQ(host_->started.size(), 1u);
  EXPECT_EQ(host_->started[0], (std::pair<std::string, std::string>{"p1", "repo"}));
  EXPECT_EQ(coordinator_->sessions["s2"], "entry-1");
  EXPECT_TRUE(fs::exists(dir_.path() / "live" / "s1.json"));

  activity("s1", 100);
  coordinator_->end_session("s1", at(200));
  EXPECT_TRUE(host_->finalized.empty());
  EXPECT_EQ(coordinator_->shared_releases["entry-1"], at(200));
  EXPECT_FALSE(fs::exists(dir_.path() / "live" / "s1.json"));
  auto restore_copy = tavo_core::file_io::read_file(dir_.path() / "restore" / "s2.json");
  ASSERT_TRUE(restore_copy);
  EXPECT_EQ(tavo_agents::parse_status_file(*restore_copy)->shared_release_at, at(200));

  // The second session ends before the first's release: the entry stops at the release.
  coordinator_->end_session("s2", at(150));
  ASSERT_EQ(host_->finalized.size(), 1u);
  EXPECT_EQ(host_->finalized[0].second, at(200));
  ASSERT_EQ(host_->reviews.size(), 1u);
  EXPECT_FALSE(coordinator_->agent_started()->contains("entry-1"));
  EXPECT_TRUE(coordinator_->shared_releases.empty());
}

TEST_F(Coordinating, AReleaseIsNeverLaterThanNow) {
  begin("s1", 0);
  begin("s2", 10);
  coordinator_->end_session("s1", at(20'000));
  EXPECT_EQ(coordinator_->shared_releases["entry-1"], at(10'000));
}

TEST_F(Coordinating, AnEntryTheUserStartedIsNotJoined) {
  host_->running.push_back({"user-entry", "p1"});
  begin("s1", 0);
  EXPECT_EQ(coordinator_->sessions["s1"], "entry-1");
  EXPECT_EQ(host_->started.size(), 1u);
}

TEST_F(Coordinating, UntrackedSessions) {
  begin("s1", 0, "Nowhere");
  EXPECT_TRUE(log_.contains(tavo_core::log::Level::error, "tavo_agents::coordinator",
                            "tavo://timer/start: project not resolved \u2014 no tracking."));
  EXPECT_FALSE(fs::exists(dir_.path() / "restore" / "s1.json"));
  coordinator_->end_session("s1", at(100));
  EXPECT_TRUE(host_->finalized.empty());

  host_->next_ids = {""};
  begin("s2", 0);
  EXPECT_FALSE(coordinator_->sessions.contains("s2"));
  EXPECT_TRUE(coordinator_->active.contains("s2"));
  EXPECT_TRUE(coordinator_->agent_started()->copy().empty());

  host_->refusal = "Client or project not found";
  begin("s3", 0);
  EXPECT_TRUE(log_.contains(tavo_core::log::Level::error, "tavo_agents::coordinator",
                            "tavo://timer/start failed: Client or project not found"));
  EXPECT_EQ(coordinator_->finish_session(std::nullopt, "s3", std::nullopt, AgentTool::claude), std::nullopt);
}

TEST_F(Coordinating, FinishedEntriesAndTheirMinutes) {
  struct Case {
    std::int64_t length_ms;
    std::optional<std::int64_t> active;
    std::uint64_t desktop;
    std::optional<std::int64_t> wallclock;  // none: zero-length, no review
    std::int64_t expected_active;
  };
  const Case cases[] = {{59'000, 5, 0, 1, 1},    {119'000, 0, 0, 1, 0},           {120'000, 1, 0, 2, 1},
                        {600'000, std::nullopt, 4, 10, 4}, {600'000, std::nullopt, 40, 10, 10}, {500, 1, 0, std::nullopt, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length_ms);
    host_->reviews.clear();
    host_->next_ids = {"entry-1"};
    host_->running.clear();
    host_->desktop_minutes = c.desktop;
    begin("s", 0);
    const Instant end = *at(0).plus_nanos(c.length_ms * 1'000'000);
    coordinator_->active.erase("s");
    auto finished = coordinator_->finish_session(c.active, "s", end, AgentTool::claude);
    if (!c.wallclock) {
      EXPECT_FALSE(finished);
      EXPECT_TRUE(host_->reviews.empty());
      EXPECT_TRUE(log_.contains(tavo_core::log::Level::warn, "tavo_agents::coordinator",
                                "agent session s: zero-length entry entry-1 kept (no review)"));
      continue;
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->wallclock_minutes, *c.wallclock);
    EXPECT_EQ(finished->active_minutes, c.expected_active);
    EXPECT_EQ(finished->project_name, "Website");
    EXPECT_EQ(host_->reviews.size(), 1u);
  }
}

TEST_F(Coordinating, EntriesThatCannotBeFinalized) {
  host_->entries.erase("entry-1");
  begin("s1", 0);
  coordinator_->end_session("s1", at(100));
  EXPECT_TRUE(log_.contains(tavo_core::log::Level::error, "tavo_agents::coordinator",
                            "tavo://timer/stop: entry entry-1 not running or finalize failed"));
  host_->entries["entry-2"].client_id.reset();
  begin("s2", 0);
  const int snapshots = host_->snapshots;
  coordinator_->end_session("s2", at(100));
  EXPECT_TRUE(log_.contains(tavo_core::log::Level::error, "tavo_agents::coordinator",
                            "tavo://timer/stop: entry entry-2 has no project/client"));
  EXPECT_EQ(host_->snapshots, snapshots + 1);
  EXPECT_TRUE(host_->reviews.empty());
}

TEST_F(Coordinating, ActiveMinutesCountShortGapsOnly) {
  begin("s1", 0);
  for (std::int64_t second : {200, 500, 900}) activity("s1", second);
  EXPECT_EQ(coordinator_->active_minutes_of("s1"), 8);
  begin("s2", 0);
  EXPECT_EQ(coordinator_->active_minutes_of("s2"), 0);
}

TEST_F(Coordinating, IdleSessionsEndAtTheirLimit) {
  tavo_agents::AgentIdleMinutes minutes{0, 15, 15};
  begin("kept", 0);
  begin("ended", 0);
  coordinator_->activity.last_activity["kept"] = at(1000);
  coordinator_->activity.last_activity["ended"] = *at(1000).plus_nanos(-1);
  coordinator_->activity.record("stray", at(0));
  coordinator_->expire_idle(at(1060), minutes);
  EXPECT_TRUE(coordinator_->active.contains("kept"));
  EXPECT_FALSE(coordinator_->active.contains("ended"));
  EXPECT_FALSE(coordinator_->activity.last_activity.contains("stray"));
  ASSERT_EQ(host_->finalized.size(), 0u);  // "ended" shares the entry with "kept"
  EXPECT_EQ(coordinator_->shared_releases["entry-1"], *at(1060).plus_nanos(-1));
}

TEST_F(Coordinating, StatusCopiesAndTheStatusLineSetting) {
  host_->settings.statusline_enabled = false;
  begin("s1", 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "restore" / "s1.json"));
  EXPECT_FALSE(fs::exists(dir_.path() / "live"));
  host_->settings.statusline_enabled = true;
  activity("s1", 30);
  auto live = tavo_agents::parse_status_file(*tavo_core::file_io::read_file(dir_.path() / "live" / "s1.json"));
  auto restore = tavo_agents::parse_status_file(*tavo_core::file_io::read_file(dir_.path() / "restore" / "s1.json"));
  ASSERT_TRUE(live && restore);
  EXPECT_FALSE(live->tool);
  EXPECT_EQ(restore->tool, AgentTool::claude);
  EXPECT_EQ(restore->last_activity_at, at(30));
  EXPECT_EQ(live->started_at, at(0));
  EXPECT_EQ(live->updated_at, at(10'000));
  EXPECT_EQ(live->project, "Website");
}

TEST_F(Coordinating, RestoreTakesTheLaterCopy) {
  tavo_agents::AISessionLiveStatus older{3, "entry-9", at(50), "Website", "s1", std::nullopt, at(0), AgentTool::codex, at(60)};
  tavo_agents::AISessionLiveStatus newer = older;
  newer.updated_at = at(70);
  newer.entry_id = "entry-8";
  newer.shared_release_at = at(40);
  ASSERT_TRUE(tavo_agents::write_status_file(dir_.path() / "restore", older));
  ASSERT_TRUE(tavo_agents::write_status_file(dir_.path() / "live", newer));
  tavo_agents::AISessionLiveStatus tie = older;
  tie.session_id = "s2";
  tie.entry_id = "from-restore";
  ASSERT_TRUE(tavo_agents::write_status_file(dir_.path() / "restore", tie));
  tie.entry_id = "from-live";
  ASSERT_TRUE(tavo_agents::write_status_file(dir_.path() / "live", tie));
  ASSERT_FALSE(tavo_core::file_io::write_file(dir_.path() / "live" / "broken.json", "{"));

  coordinator_->restore();
  EXPECT_EQ(coordinator_->sessions["s1"], "entry-8");
  EXPECT_EQ(coordinator_->sessions["s2"], "from-restore");
  EXPECT_EQ(coordinator_->tools["s1"], AgentTool::codex);
  EXPECT_TRUE(coordinator_->active.contains("s1"));
  EXPECT_TRUE(coordinator_->agent_started()->contains("entry-8"));
  EXPECT_EQ(coordinator_->shared_releases["entry-8"], at(40));
  EXPECT_EQ(coordinator_->activity.timestamps["s1"], (std::vector<Instant>{at(0), at(50)}));
}

// A runner that answers every ask with a title, for the title task.
struct TitleRunner final : zarvo_ai::cli::CommandRunner {
  zarvo_ai::cli::RunResult run(const std::string&, const std::vector<std::string>&, const std::optional<std::string>&,
                               std::stop_token) const override {
    return std::string("\"Login-Fehler beheben.\"");
  }
};

TEST_F(Coordinating, AFinishedEntryIsTitledFromItsTranscript) {
  const fs::path home = dir_.path() / "home";
  const fs::path transcript = home / ".claude" / "projects" / "t.jsonl";
  fs::create_directories(transcript.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(transcript, R"({"type":"user","message":{"content":"Fix login"}})"));
  auto component = std::make_shared<tavo_agents::Summarizer>();
  component->environment.home = home;
  component->claude_runner = std::make_shared<TitleRunner>();
  component->codex_runner = component->claude_runner;
  coordinator_ = std::make_unique<Coordinator>(host_, dir_.path() / "live", component, clock_);
  begin("s1", 0);
  coordinator_->transcripts["s1"] = transcript.string();
  coordinator_->end_session("s1", at(600));
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    std::lock_guard lock(host_->title_mutex);
    return !host_->titles.empty();
  }));
  EXPECT_EQ(host_->titles[0], (std::pair<std::string, std::string>{"entry-1", "Login-Fehler beheben"}));
  for (auto& task : coordinator_->take_summary_tasks()) task.join();
}

}  // namespace
