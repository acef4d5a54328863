#include "zarvo_graph/suite_search/hits.hpp"

#include <gtest/gtest.h>

#include "zarvo_graph/event_consumer/file_name_safe.hpp"
#include "zarvo_graph/node_props.hpp"

namespace zarvo_graph::suite_search {
namespace {

TEST(SuiteSearchHelpersTest, PropertyKeysMatchExactly) {
  EXPECT_EQ(InvoiceProps::field_for_key("netCents"), 2u);
  EXPECT_FALSE(InvoiceProps::field_for_key("NetCents"));
  EXPECT_FALSE(InvoiceProps::field_for_key("unknown"));
  EXPECT_EQ(InvoiceProps::field_for_key("engagementId"), 6u);
  EXPECT_EQ(CallProps::field_for_key("engagementId"), 5u);
  EXPECT_FALSE(CallProps::field_for_key("roomid"));
  EXPECT_EQ(CallProps::field_for_key("participants"), 6u);
}

TEST(SuiteSearchHelpersTest, ContactActionsCarryOnlyTheContact) {
  EXPECT_TRUE(actions_for_contact({}, "c1").empty());
  const auto out = actions_for_contact({SuiteSearchAction{"a", "A", "De", {}, R"({"projectId":"p"})"}}, "c\"1");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].params_json, R"({"contactId":"c\"1"})");
  EXPECT_EQ(out[0].title_de, "De");
  EXPECT_EQ(out[0].action_id, "a");
}

TEST(SuiteSearchHelpersTest, FileNameSafeKeepsTheCharacterCount) {
  EXPECT_EQ(event_consumer::file_name_safe("tavo/sync:main é..x_-"), "tavo_sync_main__..x_-");
}

}  // namespace
}  // namespace zarvo_graph::suite_search
