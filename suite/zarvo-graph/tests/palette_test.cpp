#include "zarvo_graph/action_registry/palette.hpp"

#include <gtest/gtest.h>

#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_graph::action_registry {
namespace {

using zarvo_graph::ActionRegistration;
using zarvo_graph::Engagement;
using zarvo_graph::Organization;

const tavo_core::Instant kT = *tavo_core::Instant::from_civil(2026, 3, 1, 10, 0, 0);

// A reader over rows held in memory; each query can be made to fail.
class FakeReader : public GraphReader {
 public:
  std::vector<ActionRegistration> registry;
  std::vector<Organization> orgs;
  std::vector<Engagement> engagement_rows;  // the active ones
  std::vector<NodeRecord> time_entries;           // newest first
  std::optional<std::string> failing;             // "registry", "orgs", "nodes", "engagements"
  std::vector<std::string> queries;

  GraphResult<std::vector<ActionRegistration>> action_registry(std::optional<SuiteApp> app) override {
    EXPECT_FALSE(app);
    return answer("registry", registry);
  }
  GraphResult<std::vector<Organization>> organizations() override { return answer("orgs", orgs); }
  GraphResult<std::vector<Engagement>> engagements(bool active_only) override {
    EXPECT_TRUE(active_only);
    return answer("engagements", engagement_rows);
  }
  GraphResult<std::vector<NodeRecord>> nodes_of_type(std::optional<SuiteApp> app, std::string_view type,
                                                     std::int64_t limit) override {
    EXPECT_EQ(app, std::optional<SuiteApp>(SuiteApp::Tavo));
    EXPECT_EQ(type, "timeentry");
    EXPECT_EQ(limit, 500);
    return answer("nodes", time_entries);
  }

 private:
  template <class T>
  GraphResult<T> answer(const std::string& name, const T& rows) {
    queries.push_back(name);
    if (failing == name) return tavo_core::err(GraphError::store_unavailable(name + " failed"));
    return rows;
  }
};

Engagement engagement(std::string id, std::string title, std::optional<std::string> org = std::nullopt) {
  return Engagement{std::move(id), std::move(title), std::move(org), {}, {}, {}, false, kT, kT};
}

NodeRecord time_entry(int n, std::string props) {
  return NodeRecord::new_node(*SuiteUrn::parse("zarvo:tavo/timeentry/t" + std::to_string(n)), "T", kT)
      .with_props_json(std::move(props));
}

ActionRegistration action(std::string id, SuiteApp app, std::string schema, std::string dispatch) {
  return ActionRegistration{std::move(id), "Title", std::move(schema), std::move(dispatch), kT, app};
}

std::vector<std::string> ids(const std::vector<PaletteEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

TEST(PaletteTest, OtherApplicationsSeeTavosSafeActionsOnly) {
  FakeReader reader;
  reader.registry = tavo_action_registrations(kT);
  reader.registry.push_back(action("core.x", SuiteApp::Core, "{}", R"({"safe":true})"));
  auto defs = list_action_defs(reader, SuiteApp::Ranvo);
  ASSERT_TRUE(defs);
  std::vector<std::string> listed;
  for (const auto& d : *defs) listed.push_back(d.action_id);
  EXPECT_EQ(listed, (std::vector<std::string>{"tavo.quickTrack", "tavo.stopTimer", "tavo.addTimeEntry",
                                              "tavo.createProject"}));
  EXPECT_EQ((*defs)[1].title_de, "Timer stoppen");
  EXPECT_FALSE((*defs)[1].has_required);
  EXPECT_TRUE((*defs)[0].has_required);
  EXPECT_TRUE((*defs)[0].description->starts_with("START a time-tracking timer"));
  auto own = list_action_defs(reader, SuiteApp::Tavo);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->empty());
}

TEST(PaletteTest, QuickTrackGetsOneEntryPerProjectAndStopTimerAPlainOne) {
  FakeReader reader;
  reader.registry = tavo_action_registrations(kT);
  reader.orgs = {{"ACME", "Acme GmbH", {}, {}, {}, {}, kT, kT}};
  reader.engagement_rows = {engagement("E1", "Website", "ACME"), engagement("E2", "alpha", "acme")};
  auto entries = list_actions(reader, SuiteApp::Pelu);
  ASSERT_TRUE(entries);
  // addTimeEntry and createProject need more than a project and have no ask link.
  EXPECT_EQ(ids(*entries), (std::vector<std::string>{"tavo.quickTrack@E2", "tavo.quickTrack@E1", "tavo.stopTimer"}));
  const PaletteEntry& quick = (*entries)[1];
  EXPECT_EQ(quick.title, "Start timer NOW (by project name): Website");
  EXPECT_EQ(quick.title_de, "Timer starten: Website");
  EXPECT_EQ(quick.params, nlohmann::json({{"projectName", "Website"}, {"projectId", "E1"}}));
  EXPECT_EQ(quick.project, (ProjectChoice{"E1", "Website", "Acme GmbH"}));
  EXPECT_EQ(quick.app, SuiteApp::Tavo);
  // The organization id matches exactly, not ignoring case.
  EXPECT_FALSE((*entries)[0].project->client);
  EXPECT_EQ((*entries)[2].params, nlohmann::json::object());
  EXPECT_FALSE((*entries)[2].project);

  reader.engagement_rows.clear();
  EXPECT_EQ(ids(*list_actions(reader, SuiteApp::Pelu)), (std::vector<std::string>{"tavo.stopTimer"}));
}

TEST(PaletteTest, ProjectChoicesAreReadOnlyWhenAnActionTakesAProject) {
  FakeReader reader;
  reader.registry = {action("ranvo.plain", SuiteApp::Ranvo, "{}", R"({"safe":true})")};
  ASSERT_TRUE(list_actions(reader, SuiteApp::Tavo));
  EXPECT_EQ(reader.queries, (std::vector<std::string>{"registry"}));
  for (const char* failing : {"registry", "orgs", "nodes", "engagements"}) {
    reader.registry = tavo_action_registrations(kT);
    reader.failing = failing;
    auto listed = list_actions(reader, SuiteApp::Ranvo);
    ASSERT_FALSE(listed) << failing;
    EXPECT_EQ(listed.error().text(), std::string(failing) + " failed");
  }
}

TEST(PaletteTest, ChoicesFollowTheNewestTimeEntriesThenTheirTitles) {
  FakeReader reader;
  reader.engagement_rows = {engagement("never-b", "Beta"), engagement("never-a", "alpha"), engagement("OLD", "Old"),
                            engagement("new", "New")};
  reader.time_entries = {time_entry(0, R"({"engagementId":"NEW"})"), time_entry(1, "not json"),
                         time_entry(2, R"({"engagementId":"old"})"), time_entry(3, R"({"engagementId":"new"})"),
                         time_entry(4, R"({"engagementId":5})")};
  auto choices = load_project_choices(reader);
  ASSERT_TRUE(choices);
  std::vector<std::string> order;
  for (const auto& c : *choices) order.push_back(c.engagement_id);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "OLD", "never-a", "never-b"}));
}

TEST(PaletteTest, ProjectChoiceOrder) {
  auto ranked = [](std::uint64_t recency, const char* title) { return RankedProjectChoice{{"id", title, {}}, recency}; };
  EXPECT_TRUE(project_choice_less(ranked(3, "zeta"), ranked(10, "alpha")));
  EXPECT_TRUE(project_choice_less(ranked(499, "zeta"), ranked(kNeverTracked, "alpha")));
  EXPECT_TRUE(project_choice_less(ranked(kNeverTracked, "alpha"), ranked(kNeverTracked, "Beta")));
  EXPECT_FALSE(project_choice_less(ranked(1, "Äpfel"), ranked(1, "äpfel")));
  EXPECT_FALSE(project_choice_less(ranked(1, "äpfel"), ranked(1, "Äpfel")));
  EXPECT_TRUE(project_choice_less(ranked(1, "ab"), ranked(1, "abc")));
}

TEST(PaletteTest, EntriesByRequiredParametersAndAskLinks) {
  const auto def = [](std::string schema, SuiteApp app, std::optional<std::string> project_param,
                      std::optional<std::string> ask) {
    const std::string dispatch = descriptor_with_safe_and_title("{}", "De", std::nullopt, true);
    return PaletteAction{ActionDef::from_row(action("a", app, std::move(schema), dispatch)), std::move(project_param),
                         std::move(ask)};
  };
  const std::vector<ProjectChoice> choices = {{"e1", "One", {}}};
  struct Case {
    const char* name;
    PaletteAction action;
    std::vector<std::string> ids;
  };
  const std::string long_link = "ranvo://" + std::string(505, 'x');
  const Case cases[] = {
      {"empty required", def(R"({"required":[]})", SuiteApp::Ranvo, {}, {}), {"a"}},
      {"only numbers required", def(R"({"required":[1,2]})", SuiteApp::Ranvo, {}, {}), {"a"}},
      {"required not an array", def(R"({"required":"x"})", SuiteApp::Ranvo, {}, {}), {"a"}},
      {"required without link or project", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, {}), {}},
      {"project param without a string property",
       def(R"({"required":["p"],"properties":{"p":{"type":"number"}}})", SuiteApp::Ranvo, "p", {}), {}},
      {"project param and another required",
       def(R"({"required":["p","q"],"properties":{"p":{"type":"string"}}})", SuiteApp::Ranvo, "p", {}), {}},
      {"project entries before the ask entry",
       def(R"({"required":["p"],"properties":{"p":{"type":"string"}}})", SuiteApp::Ranvo, "p", "ranvo://invoice"),
       {"a@e1", "a@ask"}},
      {"a link of 512 bytes", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, long_link.substr(0, 512)), {"a@ask"}},
      {"a link of 513 bytes", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, long_link.substr(0, 513)), {}},
      {"one slash", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, "ranvo:/x"), {}},
      {"another application's link", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, "pelu://x"), {}},
      {"nothing after the scheme", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, "ranvo://"), {}},
      {"a blank", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, "ranvo://a b"), {}},
      {"a tab", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, "ranvo://a\tb"), {}},
      {"a no-break space", def(R"({"required":["x"]})", SuiteApp::Ranvo, {}, "ranvo://a\u00a0b"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(build_palette_entries({c.action}, choices)), c.ids) << c.name;
  }
  const auto entries = build_palette_entries({cases[6].action}, choices);
  EXPECT_EQ(entries[0].params, nlohmann::json({{"p", "One"}}));  // no projectId property
  EXPECT_EQ(entries[0].title_de, "De: One");
  EXPECT_FALSE(entries[0].title_en);
  EXPECT_EQ(entries[1].title, "Title …");
  EXPECT_EQ(entries[1].title_de, "De …");
  EXPECT_EQ(entries[1].ask_link, "ranvo://invoice");
  EXPECT_EQ(entries[1].params, nlohmann::json::object());
}

TEST(PaletteTest, ActionDefsFromUnreadableRows) {
  const auto def = ActionDef::from_row(action("a", SuiteApp::Vux, "[1]", "nope"));
  EXPECT_EQ(def.param_schema, nlohmann::json::object());
  EXPECT_FALSE(def.title_de);
  EXPECT_FALSE(def.description);
  EXPECT_EQ(ActionDef::from_row(action("a", SuiteApp::Vux, R"({"description":""})", "{}")).description, "");
}

}  // namespace
}  // namespace zarvo_graph::action_registry
