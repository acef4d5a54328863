#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <thread>

#include "coordinator/scripted_host.hpp"
#include "tavo_agents/coordinator/coordinator.hpp"
#include "tavo_agents/runner.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_agents::coordinator::Coordinator;
using tavo_agents::testing::FixedClock;
using tavo_agents::testing::ScriptedHost;
using tavo_agents::watcher::EventWatcher;
using tavo_core::Instant;

Instant moment(std::int64_t seconds) { return *Instant::from_unix(1'772'000'000 + seconds); }

std::string stamp(std::int64_t seconds) {
  const Instant t = moment(seconds);
  return tavo_core::format_rfc3339_utc(t);
}

class Draining : public ::testing::Test {
 protected:
  Draining() : watcher_(dir_.path() / "ai-sessions", dir_.path() / "ai-sessions" / ".offsets.json") {
    host_ = std::make_shared<ScriptedHost>();
    clock_ = std::make_shared<FixedClock>();
    clock_->at = moment(1000);
    host_->now = moment(1000);
    host_->projects["repo"] = {"p1", "repo"};
    host_->projects["Mapped"] = {"p2", "Mapped"};
    for (const char* id : {"entry-1", "entry-2", "entry-3"}) host_->entries[id] = {id, "p1", "c1", "repo", moment(0), moment(0)};
    coordinator_ = std::make_unique<Coordinator>(host_, dir_.path() / "ai-sessions" / "_live", nullptr, clock_);
    tavo_core::log::set_min_level(tavo_core::log::Level::debug);
  }
  void event(const std::string& session, const std::string& kind, std::int64_t second, const std::string& cwd = "/work/repo") {
    fs::create_directories(dir_.path() / "ai-sessions");
    std::ofstream(dir_.path() / "ai-sessions" / "claude-events.jsonl", std::ios::app)
        << R"({"tool": "claude", "sessionId": ")" << session << R"(", "cwd": ")" << cwd << R"(", "kind": ")" << kind
        << R"(", "timestamp": ")" << stamp(second) << "\"}\n";
  }

  tavo_testing::TempDir dir_;
  EventWatcher watcher_;
  std::shared_ptr<ScriptedHost> host_;
  std::shared_ptr<FixedClock> clock_;
  std::unique_ptr<Coordinator> coordinator_;
  tavo_core::log::Capture log_;
};

TEST_F(Draining, AFirstDrainMakesTheFolder) {
  EXPECT_TRUE(coordinator_->drain(watcher_));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "ai-sessions"));
}

TEST_F(Draining, ANewSessionStartsATimerOnItsFoldersProject) {
  event("s1", "start", 990);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  ASSERT_EQ(host_->started.size(), 1u);
  EXPECT_EQ(host_->started[0], (std::pair<std::string, std::string>{"p1", "repo"}));
  EXPECT_TRUE(fs::exists(dir_.path() / "ai-sessions" / "_live" / "s1.json"));
  event("s1", "end", 995);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  EXPECT_EQ(host_->finalized.size(), 1u);
  EXPECT_FALSE(fs::exists(dir_.path() / "ai-sessions" / "_live" / "s1.json"));
}

TEST_F(Draining, TheProjectMappingNamesTheProject) {
  host_->settings.project_mapping["/work/other"] = "Mapped";
  event("s1", "start", 990, "/work/other/");
  ASSERT_TRUE(coordinator_->drain(watcher_));
  ASSERT_EQ(host_->started.size(), 1u);
  EXPECT_EQ(host_->started[0], (std::pair<std::string, std::string>{"p2", "other"}));
}

TEST_F(Draining, SessionsThatStartAndEndInOneDrainAreNotTracked) {
  for (const char* kind : {"start", "end", "start", "end"}) event("s1", kind, 990);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  EXPECT_TRUE(host_->started.empty());
  std::size_t lines = 0;
  for (const auto& record : log_.records())
    if (record.message == "agent session s1 started and ended within one drain \u2014 not tracked") ++lines;
  EXPECT_EQ(lines, 2u);

  for (const char* kind : {"start", "activity", "end", "activity"}) event("s2", kind, 990);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  EXPECT_EQ(host_->started.size(), 1u);
  EXPECT_TRUE(coordinator_->active.contains("s2"));
}

TEST_F(Draining, StaleStartsOpenNothing) {
  host_->settings.idle_minutes.claude = 0;
  event("old", "start", 939);
  event("fresh", "start", 941);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  EXPECT_FALSE(coordinator_->active.contains("old"));
  EXPECT_TRUE(coordinator_->active.contains("fresh"));
}

TEST_F(Draining, AnIdleGapEndsTheSessionAtItsLimit) {
  host_->settings.idle_minutes.claude = 1;
  event("s1", "start", 900);
  clock_->at = moment(910);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  clock_->at = moment(2000);
  host_->now = moment(2000);
  event("s1", "end", 1500);
  ASSERT_TRUE(coordinator_->drain(watcher_));
  ASSERT_EQ(host_->finalized.size(), 1u);
  EXPECT_EQ(host_->finalized[0].second, moment(960));
  EXPECT_FALSE(coordinator_->active.contains("s1"));
}

TEST_F(Draining, NothingIsReadWhileTrackingMayNotRun) {
  auto host = std::make_shared<ScriptedHost>();
  host->tracking_allowed = false;
  host->projects["repo"] = {"p1", "repo"};
  Coordinator coordinator(host, std::nullopt, nullptr, clock_);
  event("s1", "start", 990);
  EXPECT_FALSE(coordinator.drain(watcher_));
  EXPECT_FALSE(watcher_.loaded);
  host->tracking_allowed = true;
  EXPECT_TRUE(coordinator.drain(watcher_));
  EXPECT_EQ(host->started.size(), 1u);
}

// A runner whose first ask is answered once the test releases it and whose later asks end
// only when cancelled.
struct HangingRunner final : zarvo_ai::cli::CommandRunner {
  mutable std::atomic<int> asks = 0;
  mutable std::latch release{1};
  zarvo_ai::cli::RunResult run(const std::string&, const std::vector<std::string>&, const std::optional<std::string>&,
                               std::stop_token stop) const override {
    if (asks++ == 0) {
      release.wait();
      return std::string("Titel");
    }
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait(lock, stop, [] { return false; });
    return tavo_core::err(zarvo_ai::AiError::with(zarvo_ai::AiError::Kind::Other, "cancelled"));
  }
};

TEST_F(Draining, ShutdownWakesTheRunnerAndFlushesTheTitles) {
  const fs::path home = dir_.path() / "home";
  const fs::path transcript = home / ".claude" / "t.jsonl";
  fs::create_directories(transcript.parent_path());
  std::ofstream(transcript) << R"({"type":"user","message":{"content":"Fix login"}})" << "\n";
  auto component = std::make_shared<tavo_agents::Summarizer>();
  component->environment.home = home;
  auto runner = std::make_shared<HangingRunner>();
  component->claude_runner = runner;
  component->codex_runner = component->claude_runner;
  auto shared = std::make_shared<tavo_core::Guarded<Coordinator>>(std::in_place, host_, std::nullopt, component, clock_);
  {
    auto locked = shared->lock();
    for (const char* entry : {"entry-1", "entry-2", "entry-3"})
      locked->spawn_summary(entry, transcript.string(), tavo_agents::AgentTool::claude, std::nullopt);
    ASSERT_TRUE(tavo_testing::wait_until([&] { return runner->asks == 3; }));
  }
  auto shutdown = std::make_shared<tavo_agents::runner::ShutdownSignal>();
  std::atomic<bool> returned = false;
  auto thread = tavo_core::NamedThread::start("tavo-agents", [&] {
    tavo_agents::runner::run(std::move(watcher_), {std::chrono::hours(1), std::chrono::seconds(2)}, shared, shutdown);
    returned = true;
  });
  ASSERT_TRUE(thread);
  shutdown->signal();
  runner->release.count_down();
  thread->join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(log_.contains(tavo_core::log::Level::warn, "tavo_agents::coordinator",
                            "2 transcript summaries still running at shutdown \u2014 aborted"));
  EXPECT_TRUE(log_.contains(tavo_core::log::Level::debug, "tavo_agents::runner",
                            "agent tracking: stopped (3 summaries flushed or aborted)"));
  EXPECT_EQ(host_->titles.size(), 1u);
}

}  // namespace
