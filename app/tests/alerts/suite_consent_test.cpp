// The consent question for a queued suite action: its texts, and that it is asked once.
#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/alerts/suite_consent.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace tavo_app::testing {
namespace {

namespace alerts = orchestrator::alerts;

class SuiteConsentTest : public StateFixture {};

TEST_F(SuiteConsentTest, AsksWithTheActionsLabelAndArgumentsInTheUiLanguage) {
  std::vector<std::string> described;
  auto describe = [&](std::string_view action_id, std::string_view params, std::string_view language) {
    described.push_back(std::string(action_id) + " " + std::string(params) + " " + std::string(language));
    return alerts::ActionDescription{"Start a timer", "Project: Site"};
  };
  alerts::confirm_suite_action(*state,
                               zarvo_graph::action_worker::PendingConfirmation("q1", "tavo.timer.start",
                                                                                R"({"project":"Site"})", {}),
                               describe);
  EXPECT_EQ(described, std::vector<std::string>{R"(tavo.timer.start {"project":"Site"} en)"});
  ASSERT_EQ(alerts->questions.size(), 1u);
  EXPECT_EQ(alerts->questions[0].first, "Allow the AI assistant’s action?");
  EXPECT_EQ(alerts->questions[0].second,
            "An AI assistant wants Tavo to: Start a timer\nProject: Site\nOnly allow this if you asked it to yourself.");
}

// The hook over a real worker and core store: asked while the state lives; denied at once, and
// the run refused in the store, when the question comes after the state is gone.
TEST_F(SuiteConsentTest, TheHookAsksWhileTheStateLivesAndDeniesOnceItIsGone) {
  const auto container = dir.path() / "zarvo";
  auto store = zarvo_graph::core_store::CoreStore::open(container);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->register_actions(
      std::chrono::seconds(1), {{"tavo.quickTrack", "tavo.quickTrack", "{}", "{}", tavo_core::Instant::now(), zarvo_graph::SuiteApp::Tavo}}));
  auto queue = [&](const std::string& id) {
    const auto now = zarvo_graph::db::format_timestamp(tavo_core::Instant::now());
    auto written = store->core_write([&](zarvo_graph::sqlite::Connection& db) -> zarvo_graph::GraphStatus {
      if (auto run = db.exec("INSERT INTO action_queue (id, actionId, paramsJSON, state, createdAt, updatedAt) VALUES ('" +
                             id + "', 'tavo.quickTrack', '{}', 'pending-confirm', '" + now + "', '" + now + "')");
          !run)
        return tavo_core::err(zarvo_graph::GraphError(run.error()));
      return tavo_core::ok;
    });
    ASSERT_TRUE(written);
  };
  auto state_of = [&](const std::string& id) {
    std::string value;
    auto db = store->lock_connection();
    auto select = (*db)->prepare("SELECT state FROM action_queue WHERE id = ?1");
    if (select && select->bind(1, id).step().value_or(false)) value = select->get_text(0);
    return value;
  };
  auto describe = [](std::string_view, std::string_view, std::string_view) { return alerts::ActionDescription{"Track", ""}; };
  auto worker = zarvo_graph::action_worker::ActionWorker::create(
      container, zarvo_graph::SuiteApp::Tavo, [](const std::string&, const std::string&) -> tavo_core::Result<std::string, std::string> {
        return std::string("{}");
      });

  std::shared_ptr<const state::AppState> held = state;
  worker->set_confirmation_hook(orchestrator::suite_action_confirmation_hook(held, describe));
  queue("asked");
  worker->run_pass();
  EXPECT_EQ(alerts->questions.size(), 1u);  // the fixture's user declines at once

  worker->set_confirmation_hook(orchestrator::suite_action_confirmation_hook(std::weak_ptr<const state::AppState>(), describe));
  queue("late");
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    worker->run_pass();
    return state_of("late") == "failed";
  }));
  EXPECT_EQ(alerts->questions.size(), 1u) << "no question once the state is gone";
}

}  // namespace
}  // namespace tavo_app::testing
