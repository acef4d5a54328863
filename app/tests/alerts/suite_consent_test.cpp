// The consent question for a queued suite action: its texts, and that it is asked once.
#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/alerts/suite_consent.hpp"
#include "zarvo_graph/action_worker.hpp"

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

}  // namespace
}  // namespace tavo_app::testing
