#include <gtest/gtest.h>

#include "store_writes_support.hpp"
#include "catalog_tx.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using tavo_core::WebhookEvent;
using testing::at;
using testing::ts;

class StoreCatalogWrites : public testing::WritePathFixture {};
INSTANTIATE_TEST_SUITE_P(Paths, StoreCatalogWrites, ::testing::Bool(), testing::path_name);

ClientInput client_input(std::string name) {
  ClientInput input;
  input.name = std::move(name);
  input.color = "#112233";
  input.hourly_rate = 90;
  input.rounding_increment_minutes = 1;
  input.rounding_mode = tavo_core::RoundingMode::up;
  return input;
}

ProjectInput project_input(std::string name) {
  ProjectInput input;
  input.name = std::move(name);
  input.hourly_rate = 100;
  return input;
}

TEST_P(StoreCatalogWrites, AClientsCurrencyIsAThreeLetterCodeOrNone) {
  struct Case {
    std::optional<std::string> code;
    bool accepted;
  };
  const Case cases[] = {{std::nullopt, true}, {"", true},       {"EUR", true},   {"CHF", true},
                        {"=1+2", false},      {"eur", false},   {"EURO", false}, {"EU", false},
                        {" EUR", false},      {"E\tR", false}, {"€UR", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or("<none>"));
    ClientInput input = client_input("C" + std::to_string(++n));
    input.currency_code = c.code;
    auto created = store().create_client(input, at(9, 0));
    EXPECT_EQ(created.has_value(), c.accepted);
    auto updated = store().update_client("ACME", [&] {
      ClientInput change = client_input("Acme");
      change.currency_code = c.code;
      return change;
    }(), at(9, 0));
    EXPECT_EQ(updated.has_value(), c.accepted);
    if (!c.accepted && !created && !updated) {
      const auto* validation = created.error().validation();
      ASSERT_NE(validation, nullptr);
      EXPECT_EQ(validation->kind, ValidationError::Kind::InvalidCurrencyCode);
      EXPECT_EQ(updated.error().message(), "Currency must be a three-letter code such as EUR");
    }
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE currency_code NOT IN ('', 'EUR', 'CHF')"), 0);
}

TEST_P(StoreCatalogWrites, ClientsAreCreatedAndChangedWithTheirRules) {
  auto created = store().create_client(client_input("Gamma"), at(9, 0));
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->client.rounding_mode, std::nullopt);  // an increment below 2 keeps no mode
  ASSERT_EQ(created->changes.size(), 1u);
  EXPECT_EQ(created->changes[0].event, WebhookEvent::ClientCreated);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::Clients}));

  auto duplicate = store().create_client(client_input("ACME"), at(9, 0));
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "A client with this name already exists");

  auto renamed = store().update_client("ACME", client_input("acme"), at(10, 0));  // its own name in other case
  ASSERT_TRUE(renamed) << renamed.error().message();
  const auto* updated = std::get_if<ClientUpdated>(&renamed->changes.at(0).content);
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->previous_name, "Acme");
  EXPECT_EQ(updated->previous_color, "");

  exec("UPDATE client SET id = 'tavo-internal' WHERE id = 'TAVO-INTERNAL'");
  auto internal = store().update_client("tavo-internal", client_input("Mine"), at(10, 0));
  ASSERT_FALSE(internal);
  EXPECT_EQ(internal.error().message(), "Intern is Tavo's own area and cannot be changed or deleted");
  EXPECT_EQ(internal.error().locale_key()->key, "internal.error.protected");
  auto missing = store().update_client("nobody", client_input("X"), at(10, 0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Client not found");
}

TEST_P(StoreCatalogWrites, MovingAProjectTakesItsUninvoicedEntries) {
  add_entry("open", "site", at(9, 0), at(10, 0));
  add_entry("billed", "site", at(10, 0), at(11, 0));
  invoice("billed");
  auto moved = store().update_project("site", std::string("TAVO-INTERNAL"), project_input("Site"), at(12, 0));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(moved->project.client_id, "TAVO-INTERNAL");
  EXPECT_EQ(query_text("SELECT client_id || ' ' || billable || ' ' || updated_at FROM time_entry WHERE id = 'open'"),
            "TAVO-INTERNAL 0 " + ts(at(12, 0)));
  EXPECT_EQ(query_text("SELECT client_id || ' ' || billable FROM time_entry WHERE id = 'billed'"), "acme 1");
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::Projects, ChangeArea::TimeEntries}));
  const auto* updated = std::get_if<ProjectUpdated>(&moved->changes.at(0).content);
  ASSERT_NE(updated, nullptr);
  ASSERT_TRUE(updated->client);
  EXPECT_EQ(updated->client->id, "TAVO-INTERNAL");
}

TEST_P(StoreCatalogWrites, AFailingNameCheckRollsTheMoveBack) {
  add_entry("open", "site", at(9, 0), at(10, 0));
  exec("INSERT INTO project (id, client_id, name) VALUES ('taken', 'beta', 'Taken')");
  const std::string before = entries_dump();
  auto refused = store().update_project("site", std::string("beta"), project_input("Taken"), at(12, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "A project with this name already exists for this client");
  EXPECT_EQ(entries_dump(), before);
  EXPECT_EQ(query_text("SELECT client_id FROM project WHERE id = 'site'"), "acme");

  auto internal = store().update_project("TAVO-INTERNAL-GENERAL", std::string("acme"), project_input("G"), at(12, 0));
  ASSERT_FALSE(internal);
  EXPECT_EQ(internal.error().locale_key()->key, "internal.error.protected");
  EXPECT_TRUE(store().update_project("TAVO-INTERNAL-GENERAL", std::nullopt, project_input("Renamed"), at(12, 0)));
  EXPECT_TRUE(notified.size() == 1u);
}

TEST_P(StoreCatalogWrites, ProjectClientChangeNeedsAnotherClient) {
  add_entry("open", "site", at(9, 0), at(10, 0));
  const std::string before = entries_dump();
  // The current client in another letter case is no change: nothing moves.
  auto same = store().update_project("site", std::string("ACME"), project_input("Site"), at(12, 0));
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->project.client_id, "acme");
  EXPECT_EQ(entries_dump(), before);

  exec("INSERT INTO project (id, client_id, name) VALUES ('loose', NULL, 'Loose')");
  auto loose = store().update_project("loose", std::nullopt, project_input("Loose"), at(12, 0));
  ASSERT_FALSE(loose);
  EXPECT_EQ(loose.error().message(), "Client ID is required");
  auto unknown = store().update_project("site", std::string("nobody"), project_input("Site"), at(12, 0));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Client not found");
  EXPECT_EQ(notified.size(), 1u);
}

TEST_P(StoreCatalogWrites, CreateAndRestoreProjects) {
  auto created = store().create_project("ACME", project_input("New"), at(9, 0));
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->project.client_id, "acme");  // as stored
  EXPECT_EQ(created->changes.at(0).event, WebhookEvent::ProjectCreated);
  auto unknown = store().create_project("nobody", project_input("New"), at(9, 0));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Client not found");

  exec("UPDATE project SET is_active = 0 WHERE id = 'free'; UPDATE client SET is_active = 0 WHERE id = 'beta'");
  auto project = store().restore_project("FREE", at(10, 0));
  ASSERT_TRUE(project);
  EXPECT_TRUE(project->is_active);
  auto client = store().restore_client("beta", at(10, 0));
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->is_active);
  EXPECT_FALSE(store().restore_client("nobody", at(10, 0)));
  auto gone = store().restore_project("nobody", at(10, 0));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "Project not found");
}

TEST_P(StoreCatalogWrites, InternalAreaIsCreatedOnceAndReactivated) {
  exec("DELETE FROM project WHERE id = 'TAVO-INTERNAL-GENERAL'; DELETE FROM client WHERE id = 'TAVO-INTERNAL'");
  auto first = store().ensure_internal_area("Intern", "Allgemein", at(9, 0, 0, 500'000));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->client.color, "#7F82A6");
  EXPECT_FALSE(first->project.billable_default);
  EXPECT_EQ(first->client.created_at, at(9, 0));
  ASSERT_EQ(first->changes.size(), 2u);  // both rows reach the webhooks, the client first
  EXPECT_EQ(first->changes[0].event, tavo_core::WebhookEvent::ClientCreated);
  EXPECT_EQ(first->changes[1].event, tavo_core::WebhookEvent::ProjectCreated);
  ASSERT_EQ(notified.size(), 1u);
  auto second = store().ensure_internal_area("Internal", "General", at(10, 0));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->client.name, "Intern");
  EXPECT_EQ(notified.size(), 1u);  // nothing written, nobody told
  EXPECT_TRUE(second->changes.empty());
  exec("UPDATE client SET is_active = 0 WHERE id = 'TAVO-INTERNAL'");
  auto third = store().ensure_internal_area("Internal", "General", at(11, 0));
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->client.is_active);
  EXPECT_EQ(third->client.name, "Intern");
  ASSERT_EQ(third->changes.size(), 1u);
  EXPECT_EQ(third->changes[0].event, tavo_core::WebhookEvent::ClientUpdated);
}

TEST_P(StoreCatalogWrites, FirstClientWithProjectAndSavedRows) {
  auto made = store().create_client_with_project("Kiosk", 80, "Website", at(9, 0));
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->client.color, "#A6A8C4");
  EXPECT_EQ(made->project.client_id, made->client.id);
  EXPECT_TRUE(made->project.billable_default);
  ASSERT_EQ(made->changes.size(), 2u);
  EXPECT_EQ(made->changes[0].event, tavo_core::WebhookEvent::ClientCreated);
  EXPECT_EQ(made->changes[1].event, tavo_core::WebhookEvent::ProjectCreated);
  tavo_core::Project row = made->project;
  row.budget_type = "hours";
  row.budget_amount = 10;
  row.updated_at = at(1, 0);
  ASSERT_TRUE(store().save_project(row));
  EXPECT_EQ(query_text("SELECT updated_at FROM project WHERE id = '" + row.id + "'"), ts(at(1, 0)));
}

TEST_P(StoreCatalogWrites, FirstClientWithProjectRefusesATakenName) {
  ASSERT_TRUE(store().create_client_with_project("Nordlys", 80, "Website", at(9, 0)));
  notified.clear();
  const int clients = query_int("SELECT COUNT(*) FROM client");
  const int projects = query_int("SELECT COUNT(*) FROM project");
  for (const std::string name : {"Nordlys", "nordlys"}) {
    auto again = store().create_client_with_project(name, 80, "App", at(10, 0));
    ASSERT_FALSE(again) << name;
    EXPECT_EQ(again.error().message(), "A client with this name already exists") << name;
  }
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), clients);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project"), projects);
  EXPECT_TRUE(notified.empty());
}

TEST_P(StoreCatalogWrites, DeletingAProjectsEntries) {
  add_entry("a", "site", at(9, 0), at(10, 0));
  add_entry("billed", "site", at(10, 0), at(11, 0));
  invoice("billed");
  add_running("r", "site", at(11, 0));
  const std::string before = entries_dump();
  auto refused = store().delete_project_and_entries("site");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Validation failed: A timer of this project is running");
  EXPECT_EQ(entries_dump(), before);

  exec("DELETE FROM time_entry WHERE id = 'r'");
  auto deleted = store().delete_project_and_entries("SITE");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->ids, (std::vector<std::string>{"a"}));
  ASSERT_EQ(deleted->changes.size(), 1u);
  EXPECT_EQ(deleted->changes[0].event, WebhookEvent::TimeEntryDeleted);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry WHERE project_id = 'site'"), 1);  // the invoiced one stays
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project WHERE id = 'site'"), 1);

  // Only invoiced entries left: nothing to delete, nobody told.
  const auto told = notified.size();
  auto nothing = store().delete_project_and_entries("site");
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->ids.empty());
  EXPECT_TRUE(nothing->changes.empty());
  EXPECT_EQ(notified.size(), told);
}

// The catalog guard on the suite path: a new link to an organization deleted suite-wide.
TEST(StoreCatalogGuard, RefusesProjectsOfDeletedOrganizationsOnlyWithAContainer) {
  testing::TempDir dir;
  auto opened = db::open_or_recover(dir.path() / "tavo.sqlite", testing::berlin());
  ASSERT_TRUE(opened);
  Store& store = opened->store;
  {
    auto connection = store.lock_connection();
    ASSERT_TRUE(connection->exec("INSERT INTO client (id, name, zg_org_id) VALUES ('c1', 'Acme', 'ORG-9')"));
  }
  EXPECT_TRUE(store.create_project("c1", project_input("Local"), at(9, 0)));

  const auto container = dir.path() / "suite";
  std::filesystem::create_directories(container);
  {
    auto core = zarvo_graph::sqlite::Connection::open(container / "core.sqlite");
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "INSERT INTO meta VALUES ('catalog.state.zarvo:core/org/org-9', 'deleted')"));
  }
  testing::AcceptingRegistrar registrar;
  ASSERT_TRUE(store.attach_suite_container(container, registrar));
  auto refused = store.create_project("c1", project_input("Suite"), at(9, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "database error: store unavailable: Der Kunde oder das Projekt wurde suiteweit gelöscht. Bitte die "
            "Ansicht aktualisieren.");
  auto connection = store.lock_connection();
  EXPECT_EQ(**connection->query_int64("SELECT COUNT(*) FROM project"), 1);
}


// Entry and project writes under the guard: keeping a link to a deleted item passes, a new one
// is refused and the whole write rolls back.
TEST(StoreCatalogGuard, EntryWritesRefuseOnlyNewLinksToDeletedItems) {
  testing::TempDir dir;
  auto opened = db::open_or_recover(dir.path() / "tavo.sqlite", testing::berlin());
  ASSERT_TRUE(opened);
  Store& store = opened->store;
  {
    auto connection = store.lock_connection();
    ASSERT_TRUE(connection->exec(
        "INSERT INTO client (id, name, is_active) VALUES ('c1', 'Acme', 1), ('gone', 'Gone', 1);"
        "INSERT INTO project (id, client_id, name, billable_default, is_active, zg_engagement_id) VALUES "
        "('old', 'c1', 'Old', 1, 1, 'ENG-OLD'), ('dead', 'c1', 'Dead', 1, 1, 'ENG-DEAD'), "
        "('live', 'c1', 'Live', 1, 1, NULL);"
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
        "is_running) VALUES ('e1', 'c1', 'old', 'work', '2025-03-07 08:00:00.000', '2025-03-07 09:00:00.000', 60, 0),"
        "('e2', 'c1', 'live', 'work', '2025-03-07 10:00:00.000', '2025-03-07 11:00:00.000', 60, 0)"));
  }
  const auto container = dir.path() / "suite";
  std::filesystem::create_directories(container);
  {
    auto core = zarvo_graph::sqlite::Connection::open(container / "core.sqlite");
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "INSERT INTO meta VALUES ('catalog.state.zarvo:core/engagement/eng-old', 'deleted'),"
                           "('catalog.state.zarvo:core/engagement/eng-dead', 'deleted'),"
                           "('catalog.state.zarvo:core/org/gone', 'deleted')"));
  }
  testing::AcceptingRegistrar registrar;
  ASSERT_TRUE(store.attach_suite_container(container, registrar));
  const std::string refusal =
      "database error: store unavailable: Der Kunde oder das Projekt wurde suiteweit gelöscht. Bitte die Ansicht "
      "aktualisieren.";

  // A note on an entry whose engagement was deleted adds no link.
  auto entry = store.get_entry("e1");
  ASSERT_TRUE(entry && *entry);
  tavo_core::TimeEntry copy = **entry;
  copy.notes = "more";
  EXPECT_TRUE(store.stop_entry(copy, at(12, 0)));

  auto moved = store.assign_entry("e2", "dead", at(12, 0));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(), refusal);
  auto moved_project = store.update_project("live", std::string("gone"), project_input("Live"), at(12, 0));
  ASSERT_FALSE(moved_project);
  EXPECT_EQ(moved_project.error().message(), refusal);

  auto connection = store.lock_connection();
  EXPECT_EQ(**connection->query_text("SELECT project_id || ' ' || client_id FROM time_entry WHERE id = 'e2'"),
            "live c1");
  EXPECT_EQ(**connection->query_text("SELECT client_id FROM project WHERE id = 'live'"), "c1");
  EXPECT_EQ(**connection->query_text("SELECT notes FROM time_entry WHERE id = 'e1'"), "more");
}

}  // namespace
}  // namespace tavo_storage
