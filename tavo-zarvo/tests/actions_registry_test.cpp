#include "tavo_zarvo/sync/actions_registry.hpp"

#include <gtest/gtest.h>

#include "sync_fixture.hpp"

namespace tavo_zarvo::testing {
namespace {

class ActionsRegistryTest : public SyncFixture {};

TEST_F(ActionsRegistryTest, EachActivationRewritesTheSixRowsAndLeavesOthersAlone) {
  core_exec("INSERT INTO action_registry (actionId, app, title, paramSchemaJSON, dispatchJSON, updatedAt) VALUES "
            "('tavo.startTimer', 'tavo', 'Old', '{}', '{\"safe\":true}', '2020-01-01 00:00:00.000'), "
            "('tavo.retired', 'tavo', 'Gone', '{}', '{}', '2020-01-01 00:00:00.000')");
  auto core = zarvo_graph::core_store::CoreStore::open(container());
  ASSERT_TRUE(core);
  sync::actions_registry::register_actions(*core, tavo_testing::utc(2025, 3, 4, 8, 0));
  sync::actions_registry::register_actions(*core, tavo_testing::utc(2025, 3, 4, 9, 0));
  EXPECT_EQ(core_text("SELECT group_concat(actionId || '@' || updatedAt, ';') FROM (SELECT * FROM action_registry "
                      "ORDER BY actionId)"),
            "tavo.addTimeEntry@2025-03-04 09:00:00.000;tavo.createProject@2025-03-04 09:00:00.000;"
            "tavo.editTimeEntry@2025-03-04 09:00:00.000;tavo.quickTrack@2025-03-04 09:00:00.000;"
            "tavo.retired@2020-01-01 00:00:00.000;tavo.startTimer@2025-03-04 09:00:00.000;"
            "tavo.stopTimer@2025-03-04 09:00:00.000");
  EXPECT_EQ(core_text("SELECT dispatchJSON FROM action_registry WHERE actionId = 'tavo.startTimer'"),
            "{\"confirmsInApp\":true,\"kind\":\"appintent\",\"name\":\"StartTimerIntent\",\"title\":{\"de\":\"Timer für "
            "Projekt starten\",\"en\":\"Start timer for project\"}}");
  EXPECT_EQ(core_text("SELECT dispatchJSON FROM action_registry WHERE actionId = 'tavo.quickTrack'"),
            "{\"confirmsInApp\":true,\"kind\":\"appintent\",\"name\":\"StartTimerIntent\",\"paletteParams\":{\"mode\":"
            "\"ask\"},\"projectParam\":\"projectName\",\"safe\":true,\"title\":{\"de\":\"Timer starten\",\"en\":\"Start "
            "timer\"}}");
}

}  // namespace
}  // namespace tavo_zarvo::testing
