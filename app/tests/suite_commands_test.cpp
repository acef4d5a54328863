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
  EXPECT_EQ(refused("invoke_suite_action", {{"actionId", "ranvo.createInvoice"}, {"paramsJson", std::string(16'384, ' ')}}),
            kUnavailable);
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

}  // namespace
}  // namespace tavo_app::testing
