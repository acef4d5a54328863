// The suite palette commands through the dispatcher, over a real suite container in the
// fixture's folder; the contacts application is a second process holding its presence lock.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::ordered_json;

class SuiteDispatch : public CommandDispatch {
 protected:
  std::filesystem::path container() const { return dir.path() / "suite"; }
  void link_suite() {
    ASSERT_TRUE(state->services().suite->set(services::SuiteServices{container(), false, nullptr, nullptr}));
  }
  void core(const std::string& sql) { run(zarvo_graph::core_store::core_db_path(container()), zarvo_graph::db::core_migrations(), sql); }
  void meeting(const std::string& id, const std::string& title) {
    run(zarvo_graph::core_store::projection_db_path(container(), zarvo_graph::SuiteApp::Pelu),
        zarvo_graph::db::projection_migrations(),
        "INSERT INTO nodes (urn, type, app, title, searchText, updatedAt) VALUES ('zarvo:pelu/meeting/" + id +
            "', 'meeting', 'pelu', '" + title + "', '" + title + "', '2024-05-01')");
  }

 private:
  static void run(const std::filesystem::path& file, zarvo_graph::db::MigrationList migrations, const std::string& sql) {
    auto db = zarvo_graph::db::open(file, migrations);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(sql));
  }
};

// The suite sync's in-process runner of own actions, as a fake until the sync lands: it records
// what it is handed and answers what the test sets.
class FakeOwnActions final : public services::SuiteOwnActions {
 public:
  tavo_core::Result<std::string, std::string> run_action(std::string_view action_id, std::string_view params) override {
    calls.emplace_back(std::string(action_id), std::string(params));
    return answer;
  }
  std::vector<std::pair<std::string, std::string>> calls;
  tavo_core::Result<std::string, std::string> answer = std::string(R"({"dialog":"Timer gestartet."})");
};

// The suite sync's drain on request, as a fake until the sync lands: it counts its drains and
// answers whether the failure mark is clear as the test sets.
class FakeDrain final : public services::SuiteSyncDrain {
 public:
  bool drain_now() override {
    ++drains;
    return clear;
  }
  int drains = 0;
  bool clear = true;
};

constexpr const char* kUnavailable = "The other suite apps cannot be reached right now.";

TEST_F(SuiteDispatch, WithoutAContainerTheSuiteIsAbsent) {
  EXPECT_EQ(ok("suite_search", {{"query", "budget"}}), ordered_json::array());
  EXPECT_EQ(ok("suite_search", {{"query", ""}}), ordered_json::array());
  EXPECT_EQ(ok("suite_commands"), ordered_json::array());
  EXPECT_EQ(ok("refresh_suite_contacts"), false);
  EXPECT_EQ(ok("retry_suite_sync"), false);
  EXPECT_EQ(refused("invoke_suite_action", {{"actionId", "ranvo.createInvoice"}, {"paramsJson", "{}"}}), kUnavailable);
  EXPECT_EQ(refused("open_suite_ask_link", {{"rowId", "ranvo.createInvoice"}}), kUnavailable);
}

TEST_F(SuiteDispatch, RetryingTheSyncDrainsAndAlwaysAsksForASnapshot) {
  const auto snapshots = [&] { return app->emitted().size(); };
  auto before = snapshots();
  EXPECT_EQ(ok("retry_suite_sync"), false);
  EXPECT_EQ(snapshots(), before + 1);

  const auto drain = std::make_shared<FakeDrain>();
  services::SuiteServices link{container(), false, nullptr, nullptr};
  link.drain = drain;
  ASSERT_TRUE(state->services().suite->set(link));
  for (const bool clear : {true, false}) {
    drain->clear = clear;
    before = snapshots();
    EXPECT_EQ(ok("retry_suite_sync"), clear);
    EXPECT_EQ(snapshots(), before + 1);
  }
  EXPECT_EQ(drain->drains, 2);
}

TEST_F(SuiteDispatch, WithoutTheSyncsDrainRetryingAnswersFalse) {
  link_suite();
  const auto before = app->emitted().size();
  EXPECT_EQ(ok("retry_suite_sync"), false);
  EXPECT_EQ(app->emitted().size(), before + 1);
}

TEST_F(SuiteDispatch, SearchFindsTheOtherApplicationsNodes) {
  link_suite();
  meeting("m1", "Budget review");
  const auto hits = ok("suite_search", {{"query", "budg"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["title"], "Budget review");
  EXPECT_EQ(hits[0]["app"], "pelu");
  EXPECT_EQ(hits[0]["deepLink"], "pelu://meeting?uuid=m1");
  EXPECT_EQ(hits[0]["facts"]["type"], "meeting");
  EXPECT_EQ(ok("suite_search", {{"query", "  "}}).size(), 1u);
}

TEST_F(SuiteDispatch, QueriesOfMoreThan500CharactersFindNothing) {
  link_suite();
  meeting("m1", "ä");
  std::string query;
  for (int i = 0; i < 250; ++i) query += "ä ";
  EXPECT_EQ(ok("suite_search", {{"query", query}}).size(), 1u);
  EXPECT_EQ(ok("suite_search", {{"query", query + "ä"}}).size(), 0u);
}

TEST_F(SuiteDispatch, OtherApplicationsActionsAreCheckedBeforeTheSuite) {
  link_suite();
  const auto outcome = [&](const std::string& id, const std::string& params) {
    return ok("invoke_suite_action", {{"actionId", id}, {"paramsJson", params}});
  };
  EXPECT_EQ(outcome("tavo.stopTimer", "{}")["outcome"], "unknownAction");
  EXPECT_EQ(outcome("nodot", "{}")["outcome"], "unknownAction");
  EXPECT_EQ(outcome("core.x", "{}")["outcome"], "unknownAction");
  EXPECT_EQ(outcome("mail.x", "{}")["outcome"], "unknownAction");
  const auto large = outcome("ranvo.createInvoice", std::string(16'385, ' '));
  EXPECT_EQ(large["outcome"], "invalidParams");
  EXPECT_EQ(large["app"], "ranvo");
  EXPECT_EQ(large["line"], "params too large");
  // 16,384 bytes reach the dispatcher, which knows no such action in this container.
  const auto at_limit = outcome("ranvo.createInvoice", std::string(16'384, ' '));
  EXPECT_EQ(at_limit["outcome"], "unknownAction");
  EXPECT_EQ(at_limit["app"], "ranvo");
}

TEST_F(SuiteDispatch, ContactsRefreshWhileTheContactsApplicationRuns) {
  link_suite();
  core("INSERT INTO action_registry VALUES ('vux.refreshContactStatus', 'vux', 'Refresh', '{}', '{}', 0);");
  EXPECT_EQ(ok("refresh_suite_contacts"), false);
  const auto alive = zarvo_graph::app_registry::alive_file_path(container(), zarvo_graph::SuiteApp::Vux);
  std::filesystem::create_directories(alive.parent_path());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A second process that holds the presence lock until the test ends it.
    auto lock = zarvo_graph::migration_lock::try_lock_file(alive);
    const char ready = lock.kind == zarvo_graph::migration_lock::LockAttempt::Kind::Acquired ? 'r' : 'x';
    (void)!::write(fds[1], &ready, 1);
    ::pause();
    ::_exit(0);
  }
  char ready = 0;
  ASSERT_EQ(::read(fds[0], &ready, 1), 1);
  EXPECT_EQ(ready, 'r');
  EXPECT_EQ(ok("refresh_suite_contacts"), true);
  EXPECT_EQ(ok("refresh_suite_contacts"), true);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  ::close(fds[1]);
  auto db = zarvo_graph::db::open(zarvo_graph::core_store::core_db_path(container()), zarvo_graph::db::core_migrations());
  ASSERT_TRUE(db);
  EXPECT_EQ(*db->query_int64("SELECT count(*) FROM action_queue WHERE state = 'pending-app'"), 1);
}

TEST_F(SuiteDispatch, OwnActionsPassTheGateWithTheirDefaults) {
  const auto run = [&](const std::string& id, const std::string& params) {
    return call("run_suite_own_action", {{"actionId", id}, {"paramsJson", params}});
  };
  // Without the suite sync's runner the own actions are unavailable, after the gate.
  EXPECT_EQ(run("tavo.stopTimer", "{}").second, kUnavailable);
  EXPECT_EQ(run("tavo.startTimer", "{}").second, "unknown action: tavo.startTimer");

  auto runner = std::make_shared<FakeOwnActions>();
  ASSERT_TRUE(state->services().suite->set(services::SuiteServices{container(), false, nullptr, nullptr, runner}));
  struct Case {
    std::string id;
    std::string params;
    bool resolved;
    std::string answer;        // the line, or the rejection text
    std::string handed = "";   // the parameters the runner got, when it ran
  };
  const std::string long_id = "tavo." + std::string(195, 'x');
  const Case cases[] = {
      {"tavo.startTimer", R"({"projectId":"p","description":"d"})", false, "unknown action: tavo.startTimer"},
      {"tavo.editTimeEntry", "{}", false, "unknown action: tavo.editTimeEntry"},
      {long_id, "{}", false, "unknown action: " + long_id.substr(0, 80)},
      {"tavo.stopTimer", std::string(16'385, ' '), false, "params too large"},
      {"tavo.stopTimer", "{}" + std::string(16'382, ' '), true, "Timer gestartet.", "{}"},
      {"tavo.stopTimer", "[]", false, "params must be a JSON object"},
      {"tavo.stopTimer", R"("x")", false, "params must be a JSON object"},
      {"tavo.stopTimer", "{", false, "params must be a JSON object"},
      {"tavo.quickTrack", R"({"projectName":"adn"})", true, "Timer gestartet.", R"({"mode":"ask","projectName":"adn"})"},
      {"tavo.quickTrack", R"({"projectName":"adn","mode":"  "})", true, "Timer gestartet.",
       R"({"mode":"ask","projectName":"adn"})"},
      {"tavo.quickTrack", R"({"projectName":"adn","mode":"parallel"})", true, "Timer gestartet.",
       R"({"mode":"parallel","projectName":"adn"})"},
      {"tavo.quickTrack", R"({"mode":7,"projectName":"adn"})", true, "Timer gestartet.", R"({"mode":7,"projectName":"adn"})"},
      {"tavo.createProject", R"({"name":"N","clientName":"C"})", true, "Timer gestartet.", R"({"clientName":"C","name":"N"})"},
      // A sentence's time without a description is booked as a backfill, as the store wants one.
      {"tavo.addTimeEntry", R"({"projectId":"p","description":" ","start":"s","end":"e"})", true, "Timer gestartet.",
       R"({"description":"Backfill","end":"e","projectId":"p","start":"s"})"},
      {"tavo.addTimeEntry", R"({"projectId":"p","start":"s","end":"e"})", true, "Timer gestartet.",
       R"({"description":"Backfill","end":"e","projectId":"p","start":"s"})"},
      {"tavo.addTimeEntry", R"({"description":"Review","projectId":"p"})", true, "Timer gestartet.",
       R"({"description":"Review","projectId":"p"})"},
      {"tavo.addTimeEntry", R"({"description":7})", true, "Timer gestartet.", R"({"description":7})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.substr(0, 20) + " " + c.params.substr(0, 40));
    runner->calls.clear();
    const auto [resolved, answer] = run(c.id, c.params);
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(answer, c.answer);
    if (c.resolved) {
      ASSERT_EQ(runner->calls.size(), 1u);
      EXPECT_EQ(runner->calls[0].first, c.id);
      EXPECT_EQ(runner->calls[0].second, c.handed);
    } else {
      EXPECT_TRUE(runner->calls.empty());
    }
  }
}

TEST_F(SuiteDispatch, OwnActionAnswersBecomeThePalettesLine) {
  auto runner = std::make_shared<FakeOwnActions>();
  ASSERT_TRUE(state->services().suite->set(services::SuiteServices{container(), false, nullptr, nullptr, runner}));
  struct Case {
    tavo_core::Result<std::string, std::string> answer;
    bool resolved;
    std::string line;
  };
  const Case cases[] = {
      {std::string(R"({"asking":true,"reason":"timerRunning","running":"Website"})"), true,
       "A timer is already running (Website). Choose in Tavo whether to switch or start in parallel."},
      {std::string(R"({"asking":true,"reason":"timerRunning","running":5})"), true,
       "A timer is already running. Choose in Tavo whether to switch or start in parallel."},
      {std::string(R"({"asking":false,"reason":"timerRunning","dialog":"ok"})"), true, "ok"},
      {std::string(R"({"ok":true})"), true, ""},
      {std::string("[1]"), true, ""},
      {std::string("not json"), true, ""},
      {tavo_core::Result<std::string, std::string>(tavo_core::err(std::string("Projekt nicht gefunden."))), false,
       "Projekt nicht gefunden."},
  };
  for (const Case& c : cases) {
    runner->answer = c.answer;
    const auto [resolved, answer] = call("run_suite_own_action", {{"actionId", "tavo.quickTrack"}, {"paramsJson", "{}"}});
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(answer, c.line);
  }
}

}  // namespace
}  // namespace tavo_app::testing
