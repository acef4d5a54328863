// The meeting, invoice and call records of node properties.

#include <gtest/gtest.h>

#include "zarvo_graph/node_props.hpp"
#include "zarvo_graph/node_record.hpp"

namespace zarvo_graph {
namespace {

TEST(MeetingProps, DurationAndAttendeeForms) {
  struct Case {
    const char* json;
    bool decodes;
    std::optional<std::int64_t> duration;
    std::optional<std::vector<std::string>> attendees;
  };
  using List = std::vector<std::string>;
  const Case cases[] = {
      {R"({})", true, std::nullopt, std::nullopt},
      {R"({"durationSeconds":90})", true, 90, std::nullopt},
      {R"({"durationSeconds":-5})", true, -5, std::nullopt},
      {R"({"durationSeconds":-9223372036854775808})", true, INT64_MIN, std::nullopt},
      {R"({"durationSeconds":90.0})", false, std::nullopt, std::nullopt},
      {R"({"durationSeconds":"90"})", false, std::nullopt, std::nullopt},
      {R"({"durationSeconds":-0})", false, std::nullopt, std::nullopt},
      {R"({"durationSeconds":9223372036854775808})", false, std::nullopt, std::nullopt},
      {R"({"attendees":[]})", true, std::nullopt, List{}},
      {R"({"attendees":["Ann","Bo"]})", true, std::nullopt, List{"Ann", "Bo"}},
      {R"({"attendees":["Ann",1]})", false, std::nullopt, std::nullopt},
      {R"({"attendees":["Ann",null]})", false, std::nullopt, std::nullopt},
      {R"({"attendees":null})", true, std::nullopt, std::nullopt},
      {R"({"title":"a","title":"a"})", false, std::nullopt, std::nullopt},
      {R"({"x":1,"x":2,"Title":"b"})", true, std::nullopt, std::nullopt},
      {R"([])", true, std::nullopt, std::nullopt},
      {R"(["t","s","e",60])", true, 60, std::nullopt},
      {R"(["t","s","e",60,[],"E1",7])", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto meeting = MeetingProps::decode(c.json);
    ASSERT_EQ(meeting.has_value(), c.decodes);
    if (!meeting) continue;
    EXPECT_EQ(meeting->duration_seconds, c.duration);
    EXPECT_EQ(meeting->attendees, c.attendees);
  }
  EXPECT_FALSE(MeetingProps::decode(R"({"Title":"b"})")->title);
}

TEST(InvoiceProps, FieldsByKeyAndPosition) {
  const auto invoice = InvoiceProps::decode(
      R"({"number":"R-1","state":"issued","netCents":10000,"grossCents":11900,"currencyCode":"EUR","orgId":"o",)"
      R"("engagementId":"e","issueDate":"2024-05-01","deliveryStart":"2024-04-01","deliveryEnd":"2024-04-30"})");
  ASSERT_TRUE(invoice);
  EXPECT_EQ(invoice->number, "R-1");
  EXPECT_EQ(invoice->gross_cents, 11900);
  EXPECT_EQ(invoice->delivery_end, "2024-04-30");
  EXPECT_FALSE(InvoiceProps::decode(R"({"grossCents":"11900"})"));
  EXPECT_FALSE(InvoiceProps::decode(R"({"grossCents":119.0})"));
  const auto by_position = InvoiceProps::decode(R"(["R-2",null,5])");
  ASSERT_TRUE(by_position);
  EXPECT_EQ(by_position->number, "R-2");
  EXPECT_FALSE(by_position->state);
  EXPECT_EQ(by_position->net_cents, 5);
  for (std::size_t i = 0; i < InvoiceProps::kKeys.size(); ++i)
    EXPECT_EQ(InvoiceProps::field_for_key(InvoiceProps::kKeys[i]), i);
  EXPECT_FALSE(InvoiceProps::field_for_key("Number"));
}

TEST(CallProps, ParticipantsAndRoom) {
  const auto call = CallProps::decode(R"({"roomId":"r","participants":["a"],"durationSeconds":30})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->room_id, "r");
  EXPECT_EQ(call->participants, std::vector<std::string>{"a"});
  EXPECT_EQ(call->duration_seconds, 30);
  EXPECT_FALSE(CallProps::decode(R"({"participants":"a"})"));
  EXPECT_TRUE(CallProps::decode("{}"));
  EXPECT_EQ(CallProps::field_for_key("participants"), 6u);
}

TEST(NodeRecordProps, ReadersLookOnlyAtTheDetails) {
  auto urn = SuiteUrn::parse("zarvo:pelu/meeting/m1");
  ASSERT_TRUE(urn);
  const auto node = NodeRecord::new_node(*urn, "Budget", tavo_core::Instant()).with_props(R"({"title":"Budget"})");
  EXPECT_EQ(node.meeting_props()->title, "Budget");
  EXPECT_FALSE(node.task_props());
  EXPECT_TRUE(node.invoice_props());
  EXPECT_EQ(node.call_props()->title, "Budget");
}

}  // namespace
}  // namespace zarvo_graph
