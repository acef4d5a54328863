#include "zarvo_graph/node_props.hpp"

#include <gtest/gtest.h>

#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/suite_search/kind.hpp"

namespace zarvo_graph {
namespace {

TEST(TaskPropsTest, DecodesStrictly) {
  struct Case {
    const char* json;
    bool decodes;
  };
  const Case cases[] = {
      {R"({"text":""})", true},
      {R"({})", false},
      {R"({"text":"a","done":null})", false},
      {R"({"text":"a","assignee":null})", true},
      {R"({"text":"a","transcriptOffsetMs":90})", true},
      {R"({"text":"a","transcriptOffsetMs":-9223372036854775808})", true},
      {R"({"text":"a","transcriptOffsetMs":9223372036854775808})", false},
      {R"({"text":"a","transcriptOffsetMs":90.0})", false},
      {R"({"text":"a","transcriptOffsetMs":1e3})", false},
      {R"({"text":"a","transcriptOffsetMs":-0})", false},
      {R"({"text":"a","transcriptOffsetMs":"90"})", false},
      {R"({"text":"a","done":1})", false},
      {R"({"text":"a","text":"a"})", false},
      {R"({"text":"a","x":1,"x":{"y":[null,[1,{"z":false}]]}})", true},
      {R"({"text":"a","Done":"yes"})", true},
      {" \n {\"text\":\"a\"} \r\n", true},
      {R"({"text":"a"}x)", false},
      {R"({"text":"a"}{})", false},
      {R"({"text":"a",})", false},
      {R"({"text" "a"})", false},
      {"", false},
      {"null", false},
      {"5", false},
      {R"("text")", false},
      {R"(["a",true])", true},
      {R"([])", false},
      {R"(["a",true,false,null,null,null,null,1])", false},
      {R"({"text":"\ud83d\ude00 \u00fc"})", true},
      {R"({"text":"\ud83d"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskProps::decode(c.json).has_value(), c.decodes) << c.json;

  const auto array_form = TaskProps::decode(R"(["Do it",true])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(array_form->text, "Do it");
  EXPECT_TRUE(array_form->done);
  EXPECT_FALSE(array_form->archived);
  const auto full = TaskProps::decode(
      R"({"text":"\ud83d\ude00","archived":true,"assignee":"Ann","sourceQuote":"q","meetingURN":"zarvo:pelu/meeting/m","transcriptOffsetMs":-5})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->text, "\xF0\x9F\x98\x80");
  EXPECT_FALSE(full->done);
  EXPECT_TRUE(full->archived);
  EXPECT_EQ(full->assignee, "Ann");
  EXPECT_EQ(full->meeting_urn, "zarvo:pelu/meeting/m");
  EXPECT_EQ(full->transcript_offset_ms, -5);
}

TEST(TaskPropsTest, DoneTasksAndDecisionsSortBehind) {
  using suite_search::SuiteSearchKind;
  struct Hit {
    NodeRecord node;
    SuiteSearchKind kind;
  };
  const auto hit = [](const char* urn, const char* props, SuiteSearchKind kind) {
    return Hit{NodeRecord::new_node(*SuiteUrn::parse(urn), "x", tavo_core::Instant()).with_props_json(props), kind};
  };
  const std::vector<Hit> hits = {
      hit("zarvo:pelu/decision/d", R"({"text":"d","done":true})", SuiteSearchKind::Decision),
      hit("zarvo:pelu/note/n", R"({"text":"n","done":true})", SuiteSearchKind::Task),
      hit("zarvo:pelu/task/t", R"({"done":true})", SuiteSearchKind::Task),
      hit("zarvo:pelu/task/t", R"({"text":"t","done":true})", SuiteSearchKind::Meeting),
      hit("zarvo:pelu/task/t", R"({"text":"t"})", SuiteSearchKind::Task),
  };
  const std::vector<bool> expected = {true, false, false, false, false};
  for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(suite_search::is_done_task(hits[i].kind, hits[i].node), expected[i]) << i;
}

}  // namespace
}  // namespace zarvo_graph
