// The suite store reader on real container files.

#include "zarvo_graph/graph_reader.hpp"

#include <gtest/gtest.h>

#include "suite_container.hpp"

namespace zarvo_graph {
namespace {

using testing::SuiteContainer;

constexpr const char* kT = "'2024-05-01 10:00:00.000'";

std::string engagement_row(const std::string& id, const std::string& title, const std::string& status) {
  return "INSERT INTO engagements (id, title, status, createdAt, updatedAt) VALUES ('" + id + "', '" + title + "', '" +
         status + "', " + kT + ", " + kT + ");";
}

std::string contact_row(const std::string& id, const std::string& emails) {
  return "INSERT INTO contacts (id, displayName, emails, createdAt, updatedAt) VALUES ('" + id + "', 'C " + id +
         "', " + SuiteContainer::quoted(emails) + ", " + kT + ", " + kT + ");";
}

std::string edge_row(const std::string& id, const std::string& from, const std::string& to, const std::string& type,
                     const std::string& by = "ranvo") {
  return "INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES ('" + id + "', '" + from + "', '" +
         to + "', '" + type + "', '" + by + "', " + kT + ");";
}

SuiteUrn urn(const char* text) { return *SuiteUrn::parse(text); }

TEST(GraphReader, AnEmptyContainerAnswersNothing) {
  SuiteContainer c;
  auto reader = GraphReader::open(c.path());
  EXPECT_EQ(reader.core(), nullptr);
  EXPECT_TRUE(reader.projections().empty());
  EXPECT_TRUE(reader.engagements(false)->empty());
  EXPECT_TRUE(reader.organizations()->empty());
  EXPECT_TRUE(reader.action_registry(std::nullopt)->empty());
  EXPECT_TRUE(reader.edges_of_type(EdgeType::For)->empty());
  EXPECT_TRUE(reader.edges(urn("zarvo:pelu/meeting/m"), std::nullopt)->empty());
  EXPECT_TRUE(reader.catalog_states()->empty());
  EXPECT_FALSE(*reader.engagement("e"));
  EXPECT_FALSE(*reader.contact("c"));
  EXPECT_FALSE(*reader.contact_by_email("a@b.de"));
  EXPECT_FALSE(*reader.queued_action("q"));
  EXPECT_FALSE(*reader.node(urn("zarvo:pelu/meeting/m")));
  EXPECT_TRUE(reader.nodes_of_type("meeting", std::nullopt, 10)->empty());
  // Nothing was created.
  EXPECT_TRUE(std::filesystem::is_empty(c.path()));
}

TEST(GraphReader, OnlyTheSearchDatabasesOfSuiteApplicationsAreOpened) {
  SuiteContainer c;
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Entry");
  // A file named like the core writer's search database exists but is never opened.
  std::filesystem::copy_file(core_store::projection_db_path(c.path(), SuiteApp::Tavo),
                             core_store::projection_db_path(c.path(), SuiteApp::Core));
  auto reader = GraphReader::open(c.path());
  ASSERT_EQ(reader.projections().size(), 1u);
  EXPECT_EQ(reader.projections()[0].app, SuiteApp::Tavo);
  EXPECT_FALSE(*reader.node(urn("zarvo:pelu/timeentry/t1")));
  EXPECT_FALSE(*reader.node(urn("zarvo:core/timeentry/t1")));
  EXPECT_EQ((*reader.node(urn("zarvo:tavo/timeentry/T1")))->title, "Entry");
}

TEST(GraphReader, EngagementsByTitleInByteOrder) {
  SuiteContainer c;
  c.core(engagement_row("e1", "alpha", "active") + engagement_row("e2", "Zeta", "active") +
         engagement_row("e3", "Mid", "archived") + engagement_row("e4", "Odd", "paused"));
  auto reader = GraphReader::open(c.path());
  auto all = reader.engagements(false);
  ASSERT_TRUE(all);
  std::vector<std::string> titles;
  for (const auto& e : *all) titles.push_back(e.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Mid", "Odd", "Zeta", "alpha"}));
  auto active = reader.engagements(true);
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 2u);
  EXPECT_EQ((*active)[0].title, "Zeta");
  EXPECT_TRUE((*reader.engagement("e3"))->archived);
  EXPECT_FALSE(*reader.engagement("E3"));
}

TEST(GraphReader, ARowThatBreaksItsMapperFailsTheQuery) {
  SuiteContainer c;
  c.core(engagement_row("e1", "alpha", "active") +
         "INSERT INTO engagements (id, title, defaultHourlyRate, createdAt, updatedAt) VALUES "
         "('e2', 'b', 'ninety-five', " + kT + ", " + kT + ");");
  auto reader = GraphReader::open(c.path());
  EXPECT_FALSE(reader.engagements(false));
  EXPECT_TRUE(reader.engagement("e1"));
  EXPECT_FALSE(reader.engagement("e2"));
}

TEST(GraphReader, ContactByEmailComparesWholeAddresses) {
  SuiteContainer c;
  c.core(contact_row("c1", R"(["anna@example.de.x"])") + contact_row("c2", R"(["bo@x.de","Anna@Example.de"])") +
         contact_row("c3", R"(["anna@example.de"])") + contact_row("c4", "anna@example.de") +
         contact_row("c5", R"(["jörg@x.de"])"));
  auto reader = GraphReader::open(c.path());
  auto found = reader.contact_by_email("ANNA@example.DE");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, "c2");
  EXPECT_FALSE(*reader.contact_by_email("anna@example"));
  EXPECT_EQ((*reader.contact_by_email("JÖRG@x.de"))->id, "c5");
  EXPECT_FALSE(*reader.contact_by_email("%"));
}

TEST(GraphReader, EdgesWithTheirOtherEnds) {
  SuiteContainer c;
  c.core(edge_row("g1", "zarvo:ranvo/invoice/i1", "zarvo:tavo/timeentry/t1", "for") +
         edge_row("g2", "zarvo:tavo/timeentry/t1", "zarvo:tavo/timeentry/t1", "about") +
         edge_row("g3", "zarvo:pelu/meeting/m1", "zarvo:tavo/timeentry/t1", "tracked_as", "pelu") +
         edge_row("g4", "zarvo:ranvo/invoice/i2", "zarvo:tavo/timeentry/t1", "blocks") +
         edge_row("g5", "zarvo:ranvo/invoice/i3", "zarvo:tavo/timeentry/t1", "for", "mail"));
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "Invoice 1");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/t1", "Entry");
  auto reader = GraphReader::open(c.path());
  auto all = reader.edges(urn("zarvo:tavo/timeentry/t1"), std::nullopt);
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 3u);
  std::map<std::string, std::optional<std::string>> other;
  for (const auto& e : *all) other[e.edge.id] = e.node ? std::optional(e.node->title) : std::nullopt;
  EXPECT_EQ(other["g1"], "Invoice 1");
  EXPECT_EQ(other["g2"], "Entry");  // a self-loop leads back to the node itself
  EXPECT_EQ(other["g3"], std::nullopt);  // pelu has no search database here
  auto fors = reader.edges(urn("zarvo:tavo/timeentry/t1"), std::vector<EdgeType>{EdgeType::For, EdgeType::For});
  ASSERT_TRUE(fors);
  ASSERT_EQ(fors->size(), 1u);
  EXPECT_EQ((*fors)[0].edge.id, "g1");
  EXPECT_EQ(reader.edges(urn("zarvo:tavo/timeentry/t1"), std::vector<EdgeType>{})->size(), 3u);
  auto of_type = reader.edges_of_type(EdgeType::For);
  ASSERT_TRUE(of_type);
  EXPECT_EQ(of_type->size(), 1u);
}

TEST(GraphReader, NodesOfTypeNewestFirstPerApplicationInOrder) {
  SuiteContainer c;
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/old", "Old", "'2024-01-01'");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/none", "None");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/new", "New", "'2024-06-01'");
  c.node(SuiteApp::Pelu, "zarvo:pelu/timeentry/p", "Pelu's", "'2023-01-01'");
  c.projection(SuiteApp::Tavo, "INSERT INTO nodes (urn, type, app, title, updatedAt) VALUES "
                               "('not a urn', 'timeentry', 'tavo', 'Bad', '2024-05-01')");
  auto reader = GraphReader::open(c.path());
  const auto titles = [&](std::optional<SuiteApp> app, std::uint64_t limit) {
    std::vector<std::string> out;
    auto nodes = reader.nodes_of_type("timeentry", app, limit);
    EXPECT_TRUE(nodes);
    for (const auto& n : *nodes) out.push_back(n.title);
    return out;
  };
  EXPECT_EQ(titles(SuiteApp::Tavo, 500), (std::vector<std::string>{"New", "Old", "None"}));
  EXPECT_EQ(titles(std::nullopt, 500), (std::vector<std::string>{"Pelu's", "New", "Old", "None"}));
  EXPECT_EQ(titles(std::nullopt, 2), (std::vector<std::string>{"Pelu's", "New"}));
  EXPECT_TRUE(titles(std::nullopt, 0).empty());
  EXPECT_EQ(titles(SuiteApp::Tavo, UINT64_MAX).size(), 3u);
}

TEST(GraphReader, CatalogStatesSkipKeysWithoutAUrn) {
  SuiteContainer c;
  // The state is read again under the URN's own text, whose id is lower-case: a key written with
  // an upper-case id reads as active.
  c.core("INSERT INTO meta VALUES ('catalog.state.zarvo:tavo/project/p1', 'archived');"
         "INSERT INTO meta VALUES ('catalog.state.zarvo:tavo/project/P2', 'archived');"
         "INSERT INTO meta VALUES ('catalog.state.nonsense', 'deleted');"
         "INSERT INTO meta VALUES ('catalog.state.zarvo:tavo/client/c1', 'deleted');");
  auto reader = GraphReader::open(c.path());
  auto states = reader.catalog_states();
  ASSERT_TRUE(states) << states.error().message();
  ASSERT_EQ(states->size(), 3u);
  EXPECT_EQ((*states)[0].first.type, "client");
  EXPECT_EQ((*states)[0].second, catalog::CatalogItemState::Deleted);
  EXPECT_EQ((*states)[1].first.id, "p2");  // key order: "P2" before "p1"
  EXPECT_EQ((*states)[1].second, catalog::CatalogItemState::Active);
  EXPECT_EQ((*states)[2].first.id, "p1");
  EXPECT_EQ((*states)[2].second, catalog::CatalogItemState::Archived);
  c.core("INSERT INTO meta VALUES ('catalog.state.zarvo:tavo/client/c2', 'gone');");
  auto broken = GraphReader::open(c.path()).catalog_states();
  EXPECT_FALSE(broken);
}

TEST(GraphReader, QueuedActionsAndRegistry) {
  SuiteContainer c;
  c.core(std::string("INSERT INTO action_queue VALUES ('q1', 'vux.refresh', '{}', 'paused', NULL, NULL, ") + kT + ", " +
         kT + ");" + "INSERT INTO action_queue VALUES ('q2', 'vux.refresh', '{}', 'done', '{}', NULL, " + kT + ", " +
         kT + ");" + "INSERT INTO action_registry VALUES ('vux.refresh', 'vux', 'R', '{}', '{}', " + kT + ");" +
         "INSERT INTO action_registry VALUES ('ranvo.a', 'ranvo', 'A', '{}', '{}', " + kT + ");" +
         "INSERT INTO action_registry VALUES ('mail.x', 'mail', 'X', '{}', '{}', " + kT + ");");
  auto reader = GraphReader::open(c.path());
  EXPECT_FALSE(*reader.queued_action("q1"));
  EXPECT_EQ((*reader.queued_action("q2"))->state, ActionState::Done);
  auto all = reader.action_registry(std::nullopt);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].action_id, "ranvo.a");
  auto vux = reader.action_registry(SuiteApp::Vux);
  ASSERT_EQ(vux->size(), 1u);
  EXPECT_EQ((*vux)[0].action_id, "vux.refresh");
}

}  // namespace
}  // namespace zarvo_graph
