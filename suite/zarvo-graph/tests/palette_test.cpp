#include "zarvo_graph/action_registry/palette.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "suite_container.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_graph::action_registry {
namespace {

using zarvo_graph::ActionRegistration;
using zarvo_graph::Engagement;
using zarvo_graph::Organization;

const tavo_core::Instant kT = *tavo_core::Instant::from_civil(2026, 3, 1, 10, 0, 0);

// A container whose core and tavo search databases hold the test's rows.
class Store {
 public:
  void registry(const std::vector<ActionRegistration>& rows) {
    std::string sql = "DELETE FROM action_registry;";
    for (const auto& r : rows)
      sql += "INSERT INTO action_registry VALUES (" + q(r.action_id) + ", " + q(std::string(r.app.id())) + ", " +
             q(r.title) + ", " + q(r.param_schema_json) + ", " + q(r.dispatch_json) + ", '2026-03-01 10:00:00.000');";
    container.core(sql);
  }
  void organization(const std::string& id, const std::string& name) {
    container.core("INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES (" + q(id) + ", " + q(name) +
                   ", 0, 0);");
  }
  void engagements(const std::vector<Engagement>& rows) {
    std::string sql = "DELETE FROM engagements;";
    for (const auto& e : rows)
      sql += "INSERT INTO engagements (id, title, orgId, createdAt, updatedAt) VALUES (" + q(e.id) + ", " + q(e.title) +
             ", " + (e.org_id ? q(*e.org_id) : "NULL") + ", 0, 0);";
    container.core(sql);
  }
  // Newest first: the first gets the latest timestamp.
  void time_entries(const std::vector<std::string>& props) {
    for (std::size_t i = 0; i < props.size(); ++i)
      container.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t" + std::to_string(i), "T",
                     std::to_string(2000000000 - static_cast<long>(i)), props[i]);
  }
  GraphReader reader() { return GraphReader::open(container.path()); }

  testing::SuiteContainer container;

 private:
  static std::string q(const std::string& text) { return testing::SuiteContainer::quoted(text); }
};

Engagement engagement(std::string id, std::string title, std::optional<std::string> org = std::nullopt) {
  return Engagement{std::move(id), std::move(title), std::move(org), {}, {}, {}, false, kT, kT};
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
  Store store;
  auto rows = tavo_action_registrations(kT);
  rows.push_back(action("core.x", SuiteApp::Core, "{}", R"({"safe":true})"));
  store.registry(rows);
  auto reader = store.reader();
  auto defs = list_action_defs(reader, SuiteApp::Ranvo);
  ASSERT_TRUE(defs);
  std::vector<std::string> listed;
  for (const auto& d : *defs) listed.push_back(d.action_id);
  // The registry lists by actionId.
  EXPECT_EQ(listed, (std::vector<std::string>{"tavo.addTimeEntry", "tavo.createProject", "tavo.quickTrack",
                                              "tavo.stopTimer"}));
  EXPECT_EQ((*defs)[3].title_de, "Timer stoppen");
  EXPECT_FALSE((*defs)[3].has_required);
  EXPECT_TRUE((*defs)[2].has_required);
  EXPECT_TRUE((*defs)[2].description->starts_with("START a time-tracking timer"));
  auto own = list_action_defs(reader, SuiteApp::Tavo);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->empty());
}

TEST(PaletteTest, QuickTrackGetsOneEntryPerProjectAndStopTimerAPlainOne) {
  Store store;
  store.registry(tavo_action_registrations(kT));
  store.organization("ACME", "Acme GmbH");
  store.engagements({engagement("E1", "Website", "ACME"), engagement("E2", "alpha", "acme")});
  auto reader = store.reader();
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

  store.engagements({});
  auto again = store.reader();
  EXPECT_EQ(ids(*list_actions(again, SuiteApp::Pelu)), (std::vector<std::string>{"tavo.stopTimer"}));
}

TEST(PaletteTest, ProjectChoicesAreReadOnlyWhenAnActionTakesAProject) {
  {
    // Without an action that takes a project, the catalog is not read: its tables may be gone.
    Store store;
    store.registry({action("ranvo.plain", SuiteApp::Ranvo, "{}", R"({"safe":true})")});
    store.container.core("DROP TABLE organizations; DROP TABLE engagements;");
    auto reader = store.reader();
    ASSERT_TRUE(list_actions(reader, SuiteApp::Tavo));
  }
  struct Case {
    const char* name;
    std::function<void(Store&)> break_it;
  };
  const Case cases[] = {
      {"registry", [](Store& s) { s.container.core("DROP TABLE action_registry;"); }},
      {"organizations", [](Store& s) { s.container.core("DROP TABLE organizations;"); }},
      {"nodes", [](Store& s) { s.container.projection(SuiteApp::Tavo, "DROP TABLE nodes_fts; DROP TABLE nodes;"); }},
      {"engagements", [](Store& s) { s.container.core("DROP TABLE engagements;"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    store.registry(tavo_action_registrations(kT));
    store.time_entries({"{}"});
    c.break_it(store);
    auto reader = store.reader();
    auto listed = list_actions(reader, SuiteApp::Ranvo);
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().message().starts_with("database error: ")) << listed.error().message();
  }
}

TEST(PaletteTest, ChoicesFollowTheNewestTimeEntriesThenTheirTitles) {
  Store store;
  store.engagements({engagement("never-b", "Beta"), engagement("never-a", "alpha"), engagement("OLD", "Old"),
                     engagement("new", "New")});
  store.time_entries({R"({"engagementId":"NEW"})", "not json", R"({"engagementId":"old"})",
                      R"({"engagementId":"new"})", R"({"engagementId":5})"});
  auto reader = store.reader();
  auto choices = load_project_choices(reader);
  ASSERT_TRUE(choices);
  std::vector<std::string> order;
  for (const auto& c : *choices) order.push_back(c.engagement_id);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "OLD", "never-a", "never-b"}));
  // Only the 500 newest time entries count: an engagement named by older ones is untracked.
  Store many;
  many.engagements({engagement("late", "Late"), engagement("b", "b")});
  std::vector<std::string> props(500, R"({"engagementId":"b"})");
  props.push_back(R"({"engagementId":"late"})");
  many.time_entries(props);
  auto reader_many = many.reader();
  auto ranked = load_project_choices(reader_many);
  ASSERT_TRUE(ranked);
  EXPECT_EQ((*ranked)[0].engagement_id, "b");
  EXPECT_EQ((*ranked)[1].engagement_id, "late");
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
