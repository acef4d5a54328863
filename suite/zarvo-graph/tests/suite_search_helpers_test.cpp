#include "zarvo_graph/suite_search/helpers.hpp"

#include <gtest/gtest.h>

#include "zarvo_graph/event_consumer/file_name_safe.hpp"
#include "zarvo_graph/node_props.hpp"

namespace zarvo_graph::suite_search {
namespace {

NodeRecord node(const char* urn) {
  return NodeRecord::new_node(*SuiteUrn::parse(urn), "x", tavo_core::Instant());
}

TEST(SuiteSearchHelpersTest, PropertyKeysMatchExactly) {
  EXPECT_EQ(InvoiceProps::field_for_key("netCents"), 2u);
  EXPECT_FALSE(InvoiceProps::field_for_key("NetCents"));
  EXPECT_FALSE(InvoiceProps::field_for_key("unknown"));
  EXPECT_EQ(InvoiceProps::field_for_key("engagementId"), 6u);
  EXPECT_EQ(CallProps::field_for_key("engagementId"), 5u);
  EXPECT_FALSE(CallProps::field_for_key("roomid"));
  EXPECT_EQ(CallProps::field_for_key("participants"), 6u);
}

TEST(SuiteSearchHelpersTest, CollectsEachUrnOnce) {
  SuiteUrnSet urns;
  collect_urns({node("zarvo:pelu/meeting/a"), node("zarvo:tavo/meeting/a"), node("zarvo:pelu/meeting/A")}, urns);
  EXPECT_EQ(urns.size(), 2u);
  EXPECT_TRUE(urns.contains(*SuiteUrn::parse("zarvo:tavo/meeting/a")));
}

TEST(SuiteSearchHelpersTest, NormalizesQueryTexts) {
  EXPECT_EQ(normalize_query_text("Müller-Lüdenscheid, 2½ Std.", 256), "Müller Lüdenscheid  2½ Std ");
  EXPECT_EQ(normalize_query_text("abc", 0), "");
  EXPECT_EQ(normalize_query_text(std::string(300, 'a'), 256), std::string(256, 'a'));
  EXPECT_EQ(normalize_query_text("é€x", 2), "é ");
}

TEST(SuiteSearchHelpersTest, ContactActionsCarryOnlyTheContact) {
  EXPECT_TRUE(with_contact_params({}, "c1").empty());
  const auto out = with_contact_params({NodeAction{"a", "A", "De", {}, {{"projectId", "p"}}}}, "c1");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].params, nlohmann::json({{"contactId", "c1"}}));
  EXPECT_EQ(out[0].title_de, "De");
  EXPECT_EQ(out[0].action_id, "a");
}

TEST(SuiteSearchHelpersTest, FileNameSafeKeepsTheCharacterCount) {
  EXPECT_EQ(event_consumer::file_name_safe("tavo/sync:main é..x_-"), "tavo_sync_main__..x_-");
}

}  // namespace
}  // namespace zarvo_graph::suite_search
