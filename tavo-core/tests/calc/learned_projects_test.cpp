#include "tavo_core/learned_projects.hpp"

#include <gtest/gtest.h>

#include <set>

#include "calc/calc_test_support.hpp"

using calc_test::at;
using namespace tavo_core;

TEST(LearnedProjects, SuggestsTheDominantProject) {
  struct Case {
    std::map<std::string, std::int64_t> counts;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{{"A", 3}, {"B", 2}}, "A"},
      {{{"A", 1}}, std::nullopt},
      {{{"A", 2}, {"B", 2}}, std::nullopt},
      {{{"A", 3}, {"B", 3}, {"C", 1}}, std::nullopt},
      {{{"A", 0}}, std::nullopt},
      {{{"A", 4}, {"B", -5}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const AppProjectAssociations assoc = {{"com.editor", c.counts}};
    EXPECT_EQ(suggest_project_for_app(assoc, "com.editor", 0.6, 2), c.expected);
  }
  EXPECT_FALSE(suggest_project_for_app({{"com.editor", {{"A", 5}}}}, "COM.EDITOR", 0.6, 2));
}

TEST(LearnedProjects, LearningCountsUses) {
  const AppProjectAssociations none;
  auto once = learn_app_project(none, "app", "P");
  auto twice = learn_app_project(once, "app", "P");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(once.at("app").at("P"), 1);
  EXPECT_EQ(twice.at("app").at("P"), 2);
  EXPECT_EQ(suggest_project_for_app(twice, "app", 0.6, 2), "P");
}

TEST(LearnedProjects, ThirdIgnoredNudgeSuppresses) {
  IgnoreCounts counts;
  SuppressedApps suppressed;
  record_ignore(std::nullopt, counts, suppressed, 3);
  EXPECT_TRUE(counts.empty());
  record_ignore("app", counts, suppressed, 3);
  record_ignore("app", counts, suppressed, 3);
  EXPECT_FALSE(suppressed.contains("app"));
  record_ignore("app", counts, suppressed, 3);
  EXPECT_TRUE(suppressed.contains("app"));
  EXPECT_EQ(counts.at("app"), 3);
}

TEST(LearnedProjects, QuickStartChoices) {
  struct Case {
    std::optional<std::string> learned;
    std::vector<std::string> recent;
    std::set<std::string> known;
    std::optional<std::string> excluded;
    std::vector<std::string> chips;
    std::optional<std::string> suggested;
    bool learned_flag;
  };
  const Case cases[] = {
      {"L", {"R1", "L", "R2", "R3", "R4"}, {"L", "R1", "R2", "R3", "R4"}, std::nullopt, {"R1", "R2", "R3"}, "L", true},
      {"L", {"X", "R1", "R2"}, {"X", "R1", "R2"}, "X", {"R2"}, "R1", false},
      {"X", {"X", "R1"}, {"X", "R1"}, "X", {}, "R1", false},
      {std::nullopt, {}, {"A"}, std::nullopt, {}, std::nullopt, false},
      {std::nullopt, {"gone", "A", "B"}, {"A", "B"}, std::nullopt, {"B"}, "A", false},
  };
  for (const auto& c : cases) {
    const auto result = quick_start_projects(c.learned, c.recent,
                                             [&](std::string_view id) { return c.known.contains(std::string(id)); },
                                             c.excluded, 3);
    EXPECT_EQ(result.chips, c.chips);
    EXPECT_EQ(result.suggested, c.suggested);
    EXPECT_EQ(result.suggested_is_learned, c.learned_flag);
  }
}

TEST(LearnedProjects, ForgotToStartRules) {
  ForgotToStartContext base;
  base.threshold_seconds = 600;
  base.now = at(10);
  base.untracked_since = at(9, 50);
  EXPECT_TRUE(should_nudge(base));

  struct Case {
    const char* what;
    void (*change)(ForgotToStartContext&);
    bool due;
  };
  const Case cases[] = {
      {"one second short", [](ForgotToStartContext& c) { c.untracked_since = at(9, 50, 1); }, false},
      {"nothing untracked", [](ForgotToStartContext& c) { c.untracked_since.reset(); }, false},
      {"outside working time", [](ForgotToStartContext& c) { c.within_working_time = false; }, false},
      {"snoozed until now", [](ForgotToStartContext& c) { c.snoozed_until = at(10); }, true},
      {"snoozed past now", [](ForgotToStartContext& c) { c.snoozed_until = at(10, 0, 1); }, false},
      {"muted past now", [](ForgotToStartContext& c) { c.muted_until = at(11); }, false},
      {"muted until now", [](ForgotToStartContext& c) { c.muted_until = at(10); }, true},
      {"shown at the stretch start", [](ForgotToStartContext& c) { c.last_shown_at = at(9, 50); }, false},
      {"shown before the stretch", [](ForgotToStartContext& c) { c.last_shown_at = at(9, 49); }, true},
      {"suppressed app",
       [](ForgotToStartContext& c) {
         c.current_app = "com.game";
         c.suppressed = {"com.game"};
       },
       false},
      {"other app",
       [](ForgotToStartContext& c) {
         c.current_app = "com.editor";
         c.suppressed = {"com.game"};
       },
       true},
  };
  for (const auto& c : cases) {
    ForgotToStartContext ctx = base;
    c.change(ctx);
    EXPECT_EQ(should_nudge(ctx), c.due) << c.what;
  }
}
