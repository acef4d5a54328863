#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zarvo_mcp/suite_intent/param_order.hpp"

namespace zarvo_mcp::suite_intent {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return param_sorts_before(a, b); });
  return names;
}

TEST(ParamOrder, RanksThenBytes) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> ordered;
  };
  const Case cases[] = {
      {{"notes", "projectId", "day", "billable"}, {"projectId", "day", "billable", "notes"}},
      {{"zeta", "alpha", "name"}, {"name", "alpha", "zeta"}},
      {{"abc", "a", "Zulu", "ab"}, {"Zulu", "a", "ab", "abc"}},
      {{"Notes", "project_id", "ProjectId", "notes"}, {"notes", "Notes", "ProjectId", "project_id"}},
      {{"description", "end", "start", "duration", "day"}, {"day", "duration", "start", "end", "description"}},
      {{"hourlyRate", "mode", "clientName", "projectName"}, {"projectName", "clientName", "mode", "hourlyRate"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(c.names), c.ordered);
  EXPECT_FALSE(param_sorts_before("same", "same"));
  EXPECT_EQ(param_rank("projectId"), 0u);
  EXPECT_EQ(param_rank("notes"), 12u);
  EXPECT_EQ(param_rank("ProjectId"), 100u);
  EXPECT_EQ(param_rank(""), 100u);
}

}  // namespace
}  // namespace zarvo_mcp::suite_intent
