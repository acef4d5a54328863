#include "tavo_core/calc/name_match.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavo_core::calc::name_match;
using Found = ProjectMatch::Found;
using Ambiguous = ProjectMatch::Ambiguous;
using NotFound = ProjectMatch::NotFound;

TEST(ResolveProjectByName, RunsThreePassesAndStopsAtTheFirstHit) {
  const std::vector<Candidate> web = {{"1", "Website"}, {"2", "Web shop"}, {"3", "Webinar"}};
  const std::vector<Candidate> exact = {{"a", "Web"}, {"b", "Website"}};
  struct Case {
    std::string query;
    std::vector<Candidate> candidates;
    ProjectMatch expected;
  };
  const std::vector<Case> cases = {
      {"web", web, {Ambiguous{{"Website", "Web shop", "Webinar"}}}},
      {"WEBSITE", web, {Found{"1", "Website"}}},
      {"  website ", web, {Found{"1", "Website"}}},
      {"shop", web, {Found{"2", "Web shop"}}},
      {"in", web, {Found{"3", "Webinar"}}},
      {"xyz", web, {NotFound{{"Website", "Web shop", "Webinar"}}}},
      {"web", exact, {Found{"a", "Web"}}},
      {"   ", web, {NotFound{{"Website", "Web shop", "Webinar"}}}},
      {"web", {}, {NotFound{}}},
      {"ärger", {{"x", "  ÄRGER "}}, {Found{"x", "  ÄRGER "}}},
      {"strasse", {{"x", "Straße"}}, {NotFound{{"Straße"}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_project_by_name(c.query, c.candidates), c.expected) << c.query;
  }
}

TEST(SplitClientProject, SplitsAtTheFirstSpacedSlash) {
  struct Case {
    std::string title;
    std::optional<std::string> client;
    std::string project;
  };
  const std::vector<Case> cases = {
      {"Acme / Web", "Acme", "Web"},
      {"Acme / Web / Shop", "Acme", "Web / Shop"},
      {"  Web  ", std::nullopt, "Web"},
      {"Acme/Web", std::nullopt, "Acme/Web"},
      {" / Web", std::nullopt, "Web"},
      {"Acme / ", "Acme", ""},
  };
  for (const auto& c : cases) {
    auto parts = split_client_project(c.title);
    EXPECT_EQ(parts.client, c.client) << c.title;
    EXPECT_EQ(parts.project, c.project) << c.title;
  }
}

TEST(ResolveSessionProject, NarrowsToTheNamedClient) {
  const std::vector<CandidateWithClient> candidates = {
      {"p1", "Web", "Acme"}, {"p2", "Web", "Beta"}, {"p3", "App", "Acme "}};
  EXPECT_EQ(resolve_session_project("Acme / Web", candidates), (ProjectMatch{Found{"p1", "Web"}}));
  EXPECT_EQ(resolve_session_project("acme / web", candidates), (ProjectMatch{Found{"p1", "Web"}}));
  EXPECT_EQ(resolve_session_project("Web", candidates), (ProjectMatch{Ambiguous{{"Web", "Web"}}}));
  EXPECT_EQ(resolve_session_project(" / Web", candidates), (ProjectMatch{Ambiguous{{"Web", "Web"}}}));
  // The candidate's client name is compared untrimmed.
  EXPECT_EQ(resolve_session_project("Acme / App", candidates), (ProjectMatch{NotFound{{"Web"}}}));
  EXPECT_EQ(resolve_session_project("Gamma / Web", candidates), (ProjectMatch{NotFound{}}));
}

TEST(LabelForFolder, PrefersLabelsThenLastComponent) {
  const std::map<std::string, std::string> labels = {
      {"C:\\code\\app", "My app"}, {"/srv/site/", "Site"}, {"/srv/empty", ""}};
  struct Case {
    std::string path;
    std::map<std::string, std::string> labels;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"C:\\code\\app\\", labels, "My app"},
      {"C:\\code\\app", labels, "My app"},
      {"C:\\code\\app\\\\", labels, "My app"},
      {"/srv/site//", labels, "Site"},
      {"/srv/empty", labels, ""},
      {"C:\\code\\app\\", {}, "app"},
      {"/home/me/proj", {}, "proj"},
      {"////", {}, "/"},
      {"", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(label_for_folder(c.path, c.labels), c.expected) << c.path;
}

TEST(LastPathComponent, TakesTheTextAfterTheLastSeparator) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/a/b/c", "c"}, {"/a/b/c///", "c"}, {"a\\b", "b"}, {"name", "name"},
      {"\\\\", "\\"},  {"/", "/"},         {"", ""},      {"/a/b\\c/", "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_path_component(c.path), c.expected) << c.path;
}

TEST(IgnoreCase, ComparesWithFullLowerCasing) {
  EXPECT_TRUE(eq_ignore_case("Ärger", "ärger"));
  EXPECT_TRUE(eq_ignore_case("ACME", "acme"));
  EXPECT_FALSE(eq_ignore_case("Straße", "STRASSE"));
  EXPECT_FALSE(eq_ignore_case("a", "ab"));

  EXPECT_EQ(cmp_ignore_case("apple", "Banana"), std::strong_ordering::less);
  EXPECT_EQ(cmp_ignore_case("ÄRGER", "ärger"), std::strong_ordering::equal);
  EXPECT_EQ(cmp_ignore_case("Web", "web shop"), std::strong_ordering::less);
  EXPECT_EQ(cmp_ignore_case("zeta", "Ärger"), std::strong_ordering::less);  // bytes, not collation
}

TEST(IdsByRecencyThenName, OrdersLatestFirstThenByName) {
  auto at = [](int minute) { return tavo_core::Instant::from_civil(2026, 3, 1, 9, minute, 0); };
  const std::vector<RecencyRecord> records = {
      {"none-b", "beta", std::nullopt}, {"old", "Old", at(1)},     {"new", "New", at(30)},
      {"tie-z", "Zulu", at(10)},        {"tie-a", "alpha", at(10)}, {"none-a", "Alpha", std::nullopt},
      {"none-a2", "ALPHA", std::nullopt},
  };
  const std::vector<std::string> expected = {"new", "tie-a", "tie-z", "old", "none-a", "none-a2", "none-b"};
  EXPECT_EQ(ids_by_recency_then_name(records), expected);
}

}  // namespace
