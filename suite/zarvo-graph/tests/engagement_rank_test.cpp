#include "zarvo_graph/engagement_rank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zarvo_graph {
namespace {

Engagement engagement(std::string id, std::string title, std::optional<std::string> org = std::nullopt) {
  Engagement e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.org_id = std::move(org);
  e.archived = true;
  return e;
}

std::vector<std::string> sorted_titles(std::vector<RankedEngagement> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return compare_ranked_engagements(a, b) < 0; });
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

TEST(EngagementRank, RecencyByLowerCasedIdAndOrganizationByExactId) {
  const RecencyMap recency = {{"eng-1", 3}, {"a", 0}};
  const OrganizationNames names = {{"org-1", "Acme"}};
  struct Case {
    Engagement in;
    RankedEngagement out;
  };
  const Case cases[] = {
      {engagement("ENG-1", "One", "org-1"), {3, "ENG-1", "One", "Acme"}},
      {engagement("eng-1", "one", "ORG-1"), {3, "eng-1", "one", std::nullopt}},
      {engagement("b", "B", "nobody"), {kNeverTracked, "b", "B", std::nullopt}},
      {engagement("A", "A"), {0, "A", "A", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.id);
    EXPECT_EQ(rank_engagement(c.in, recency, names), c.out);
  }
  EXPECT_EQ(rank_engagement(engagement("ENG-1", "x"), {}, {}).recency, kNeverTracked);
}

TEST(EngagementRank, RecentFirstThenLowerCasedTitlesByBytes) {
  const auto row = [](std::uint64_t recency, const char* title) { return RankedEngagement{recency, "id", title, {}}; };
  EXPECT_EQ(sorted_titles({row(kNeverTracked, "beta"), row(kNeverTracked, "alpha2"), row(kNeverTracked, "Alpha")}),
            (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
  EXPECT_EQ(sorted_titles({row(kNeverTracked, "Zeta"), row(kNeverTracked, "alpha")}),
            (std::vector<std::string>{"alpha", "Zeta"}));
  EXPECT_EQ(sorted_titles({row(1, "Äpfel"), row(1, "zebra"), row(1, "apfel")}),
            (std::vector<std::string>{"apfel", "zebra", "Äpfel"}));
  EXPECT_EQ(sorted_titles({row(3, "alpha"), row(kNeverTracked, "aaa"), row(0, "zeta")}),
            (std::vector<std::string>{"zeta", "alpha", "aaa"}));
  EXPECT_EQ(compare_ranked_engagements(row(1, "Alpha"), row(1, "alpha")), 0);
  EXPECT_LT(compare_ranked_engagements(row(1, "ab"), row(1, "abc")), 0);
  EXPECT_GT(compare_ranked_engagements(row(kNeverTracked, "a"), row(499, "z")), 0);
}

}  // namespace
}  // namespace zarvo_graph
