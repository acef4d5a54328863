// The catalog commands through the dispatcher, over the fixture's real store and a real suite
// core store in the same temporary folder. The suite sync is not in this program yet; its
// stand-in retires in the real core store and applies the outcome to the local rows as the
// sync's reconciliation does.

#include "tavo_app/commands/catalog.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/suite_catalog_registrar.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::ordered_json;
namespace cc = commands::catalog;
using tavo_core::log::Level;

// The catalog's own German refusals reach the user without the error kind's prefix.
std::string user_text(const zarvo_graph::GraphError& error) {
  return error.kind() == zarvo_graph::GraphError::Kind::StoreUnavailable ? error.text() : error.message();
}

// The suite sync's catalog retirement: the real core store decides, and the local row follows
// (archived: inactive; deleted: removed, a client with its projects).
class CatalogSync final : public services::SuiteCatalogSync {
 public:
  CatalogSync(tavo_storage::Store store, std::filesystem::path container)
      : store_(std::move(store)), container_(std::move(container)) {}

  tavo_core::Result<ipc::DeleteOutcome, std::string> retire_client_organization(std::string_view id) override {
    return retire(true, id);
  }
  tavo_core::Result<ipc::DeleteOutcome, std::string> retire_project_engagement(std::string_view id) override {
    return retire(false, id);
  }

  std::map<std::string, std::string> failures;  // lower-cased id -> the text the retire fails with
  int calls = 0;

 private:
  tavo_core::Result<ipc::DeleteOutcome, std::string> retire(bool client, std::string_view id) {
    ++calls;
    if (auto failure = failures.find(tavo_core::unicode::to_lower(id)); failure != failures.end()) {
      return tavo_core::err(failure->second);
    }
    std::optional<std::string> reference;
    if (client) {
      auto row = store_.get_client(id);
      if (row && *row) reference = (*row)->zg_org_id.value_or((*row)->id);
    } else {
      auto row = store_.get_project(id);
      if (row && *row) reference = (*row)->zg_engagement_id.value_or((*row)->id);
    }
    if (!reference) return tavo_core::err(std::string(client ? "Kunde nicht gefunden." : "Projekt nicht gefunden."));
    auto core = zarvo_graph::core_store::CoreStore::open(container_);
    if (!core) return tavo_core::err(core.error().message());
    auto state = client ? core->retire_organization(*reference) : core->retire_engagement(*reference);
    if (!state) return tavo_core::err(user_text(state.error()));
    const bool archived = *state == zarvo_graph::catalog::CatalogItemState::Archived;
    const std::vector<std::string> sql =
        client ? (archived ? std::vector<std::string>{"UPDATE client SET is_active = 0 WHERE id = ?1 COLLATE NOCASE"}
                           : std::vector<std::string>{"DELETE FROM project WHERE client_id = ?1 COLLATE NOCASE",
                                                      "DELETE FROM client WHERE id = ?1 COLLATE NOCASE"})
               : std::vector<std::string>{archived ? "UPDATE project SET is_active = 0 WHERE id = ?1 COLLATE NOCASE"
                                                   : "DELETE FROM project WHERE id = ?1 COLLATE NOCASE"};
    auto connection = store_.lock_connection();
    for (const auto& statement : sql) {
      auto prepared = connection->prepare(statement);
      if (!prepared) return tavo_core::err(std::string("local write failed"));
      prepared->bind(1, std::string(id));
      if (!prepared->run()) return tavo_core::err(std::string("local write failed"));
    }
    return archived ? ipc::DeleteOutcome::archived : ipc::DeleteOutcome::deleted;
  }

  tavo_storage::Store store_;
  std::filesystem::path container_;
};

ordered_json client_input(const std::string& name, ordered_json extra = ordered_json::object()) {
  ordered_json input{{"name", name}, {"hourlyRate", 90}, {"roundingIncrementMinutes", 0}};
  input.update(extra);
  return input;
}

ordered_json project_input(const std::string& client_id, const std::string& name, ordered_json extra = ordered_json::object()) {
  ordered_json input{{"clientId", client_id},     {"name", name},        {"hourlyRate", 0},
             {"billableDefault", true},   {"budgetAmount", 0},   {"roundingIncrementMinutes", 0}};
  input.update(extra);
  return input;
}

class CatalogDispatch : public CommandDispatch {
 protected:
  std::string new_client(const std::string& name) { return ok("create_client", {{"input", client_input(name)}}); }
  std::string new_project(const std::string& client_id, const std::string& name) {
    return ok("create_project", {{"input", project_input(client_id, name)}});
  }
  ordered_json catalog() { return ok("get_catalog"); }
  ordered_json client_row(const std::string& id) {
    const ordered_json listing = catalog();
    for (const auto& c : listing["clients"]) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  ordered_json project_row(const std::string& id) {
    const ordered_json listing = catalog();
    for (const auto& p : listing["projects"]) {
      if (p["id"] == id) return p;
    }
    return nullptr;
  }
  // A finished entry (or a running one) of the project; no invoice reference by default.
  void add_entry(const std::string& id, const std::string& project_id, int minutes,
                 std::optional<std::string> invoice = std::nullopt, bool running = false) {
    const std::string start = tavo_core::format_db_timestamp(utc(2025, 3, 6, 9, 0));
    const std::string end = tavo_core::format_db_timestamp(plus_s(utc(2025, 3, 6, 9, 0), minutes * 60));
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running, zg_invoice_ref) SELECT '" + id + "', client_id, id, 'work', '" + start + "', " +
         (running ? std::string("NULL") : "'" + end + "'") + ", " + std::to_string(minutes) + ", " +
         (running ? "1" : "0") + ", " + (invoice ? "'" + *invoice + "'" : std::string("NULL")) +
         " FROM project WHERE id = '" + project_id + "'");
  }
  std::int64_t entries() { return query_int("SELECT COUNT(*) FROM time_entry"); }

  // The suite store becomes available: the container registered as the store's catalog
  // source, the suite link set.
  void link_suite() {
    tavo_storage::SuiteCatalogRegistrar registrar;
    ASSERT_TRUE(store().attach_suite_container(container(), registrar));
    sync = std::make_shared<CatalogSync>(store(), container());
    ASSERT_TRUE(state->services().suite->set(services::SuiteServices{container(), false, sync, nullptr}));
  }
  zarvo_graph::core_store::CoreStore core() {
    auto opened = zarvo_graph::core_store::CoreStore::open(container());
    EXPECT_TRUE(opened) << opened.error().message();
    return std::move(opened).value();
  }
  // Publishes the client as an organisation, and its projects as its engagements.
  void publish(const std::string& client_id, const std::vector<std::string>& project_ids = {}) {
    const auto at = utc(2025, 3, 1, 9, 0);
    auto store = core();
    const std::string org = tavo_core::unicode::to_lower(client_id);
    ASSERT_TRUE(store.upsert_organization(zarvo_graph::core_store::kCoreWriteWait,
                                          {org, "Org", {}, {}, {}, {}, at, at}));
    for (const auto& project_id : project_ids) {
      ASSERT_TRUE(store.upsert_engagement(zarvo_graph::core_store::kCoreWriteWait,
                                          {tavo_core::unicode::to_lower(project_id), "Eng", org, {}, {}, 80.0, false,
                                           at, at}));
    }
  }
  std::optional<std::string> catalog_state(const std::string& urn) {
    auto store = core();
    auto db = store.lock_connection();
    auto value = (*db)->query_text("SELECT value FROM meta WHERE key = 'catalog.state." + urn + "'");
    return value ? *value : std::nullopt;
  }
  std::filesystem::path container() const { return dir.path() / "suite"; }

  std::shared_ptr<CatalogSync> sync;
};

TEST(CatalogInputs, OnlyTheNameIsTrimmedAndABlankCurrencyDropped) {
  ipc::ClientInput client;
  client.name = "\u2003 Acme \n";
  client.color = " #112233 ";
  client.currency_code = "\t";
  const auto prepared_client = cc::prepared_client_input(client);
  EXPECT_EQ(prepared_client.name, "Acme");
  EXPECT_EQ(prepared_client.color, " #112233 ");
  EXPECT_EQ(prepared_client.currency_code, std::nullopt);

  ipc::ProjectInput project;
  project.client_id = " c1 ";
  project.name = " Web ";
  project.project_description = "";
  const auto prepared_project = cc::prepared_project_input(project);
  EXPECT_EQ(prepared_project.name, "Web");
  EXPECT_EQ(prepared_project.client_id, " c1 ");
  EXPECT_EQ(prepared_project.project_description, "");  // empty, not absent
}

TEST_F(CatalogDispatch, AnEmptyStoreListsNothingAndRowsCarryEveryKey) {
  EXPECT_EQ(catalog(), ordered_json::parse(R"({"clients":[],"projects":[]})"));
  const std::string beta = new_client("Beta");
  const std::string acme = new_client("Acme");
  new_project(acme, "Web");
  new_project(acme, "App");
  const ordered_json listing = catalog();
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing.begin().key(), "clients");  // keys in this order
  std::vector<std::string> names;
  for (const auto& c : listing["clients"]) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Acme", "Beta"}));
  names.clear();
  for (const auto& p : listing["projects"]) names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"App", "Web"}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : listing["clients"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "color", "currencyCode", "hourlyRate", "isActive", "zgOrgId",
                                            "roundingIncrementMinutes", "roundingMode", "createdAt", "updatedAt"}));
  EXPECT_EQ(listing["clients"][0]["createdAt"], "2025-03-07T12:00:00Z");
  EXPECT_EQ(listing["clients"][1]["id"], beta);
  // Listing writes nothing and asks for no snapshot.
  EXPECT_EQ(state->data_revision(), 4u);
}

TEST_F(CatalogDispatch, CreatingAClientTrimsItsNameAndAnswersTheIdAfterWebhooksAndSnapshot) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const Case cases[] = {
      {"  Acme  ", "Acme"},
      {"\tBeta\n", "Beta"},
      {"\u00A0Gamma\u2003", "Gamma"},  // no-break space and em space are white space too
      {"Delta  Co", "Delta  Co"},      // inner blanks stay
  };
  for (const auto& c : cases) {
    const auto before = state->data_revision();
    const ordered_json id = ok("create_client", {{"input", client_input(c.name)}});
    ASSERT_TRUE(id.is_string()) << id;  // the id alone, not the client
    EXPECT_EQ(client_row(id)["name"], c.stored);
    EXPECT_EQ(state->data_revision(), before + 1) << c.name;
  }
  EXPECT_EQ(webhooks->names(), std::vector<std::string>(4, "client_created"));
}

TEST_F(CatalogDispatch, ABlankCurrencyCodeIsNoneAndAThreeLetterCodeIsKept) {
  struct Case {
    ordered_json code;
    ordered_json stored;
  };
  const Case cases[] = {{nullptr, nullptr}, {"", nullptr}, {"   ", nullptr}, {"\u00A0", nullptr},
                        {"EUR", "EUR"},     {"CHF", "CHF"}};
  int n = 0;
  for (const auto& c : cases) {
    ordered_json extra = ordered_json::object();
    if (!c.code.is_null()) extra["currencyCode"] = c.code;
    const std::string id = ok("create_client", {{"input", client_input("C" + std::to_string(++n), extra)}});
    EXPECT_EQ(client_row(id)["currencyCode"], c.stored) << c.code;
  }
}

TEST_F(CatalogDispatch, RefusedClientWritesChangeNothing) {
  const std::string acme = new_client("Acme");
  const std::string beta = new_client("Beta");
  const ordered_json before = catalog();
  const auto revision = state->data_revision();
  const auto hooks = webhooks->names().size();
  struct Case {
    std::string command;
    ordered_json args;
    std::string text;
  };
  const std::string long_name(101, 'x');
  const Case cases[] = {
      {"create_client", {{"input", client_input("Acme")}}, "A client with this name already exists"},
      {"create_client", {{"input", client_input(" \t ")}}, "Client name is required"},
      {"create_client", {{"input", client_input(long_name)}}, "Client name is too long (maximum 100 characters)"},
      {"create_client", {{"input", client_input(" " + long_name + " ")}},
       "Client name is too long (maximum 100 characters)"},
      {"update_client", {{"clientId", beta}, {"input", client_input(" Acme ")}}, "A client with this name already exists"},
      {"update_client", {{"clientId", "nobody"}, {"input", client_input("New")}}, "Client not found"},
      // Only what the currency choice offers: a three-letter code, never a formula or free text.
      {"create_client", {{"input", client_input("New", {{"currencyCode", "=1+2"}})}},
       "Currency must be a three-letter code such as EUR"},
      {"create_client", {{"input", client_input("New", {{"currencyCode", " CHF "}})}},
       "Currency must be a three-letter code such as EUR"},
      {"create_client", {{"input", client_input("New", {{"currencyCode", "eur"}})}},
       "Currency must be a three-letter code such as EUR"},
      {"create_client", {{"input", client_input("New", {{"currencyCode", "EURO"}})}},
       "Currency must be a three-letter code such as EUR"},
      {"update_client", {{"clientId", beta}, {"input", client_input("Beta", {{"currencyCode", "@SUM"}})}},
       "Currency must be a three-letter code such as EUR"},
      {"create_client", ordered_json::object(),
       "invalid args `input` for command `create_client`: command create_client missing required key input"},
      {"update_client", {{"input", client_input("New")}},
       "invalid args `clientId` for command `update_client`: command update_client missing required key clientId"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.args), c.text) << c.command << " " << c.args;
  // A value outside an enumeration is the decoder's.
  EXPECT_TRUE(refused("create_client", {{"input", client_input("New", {{"roundingMode", "sideways"}})}})
                  .starts_with("invalid args `input` for command `create_client`: unknown variant `sideways`"));
  EXPECT_EQ(catalog(), before);
  EXPECT_EQ(state->data_revision(), revision);
  EXPECT_EQ(webhooks->names().size(), hooks);
  // 100 characters pass.
  EXPECT_TRUE(call("create_client", {{"input", client_input(std::string(100, 'y'))}}).first);
}

TEST_F(CatalogDispatch, UpdatingAClientAnswersNullAndFansOut) {
  const std::string acme = new_client("Acme");
  EXPECT_EQ(ok("update_client", {{"clientId", acme}, {"input", client_input("  Acme GmbH ", {{"color", "#112233"}})}}),
            ordered_json(nullptr));
  EXPECT_EQ(client_row(acme)["name"], "Acme GmbH");
  EXPECT_EQ(client_row(acme)["color"], "#112233");
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>{"client_created", "client_updated"}));
}

TEST_F(CatalogDispatch, TheInternalAreaIsCreatedOnceInTheInterfaceLanguageAndProtected) {
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  const ordered_json project = ok("ensure_internal_project");
  EXPECT_EQ(project["id"], "TAVO-INTERNAL-GENERAL");
  EXPECT_EQ(project["clientId"], "TAVO-INTERNAL");
  EXPECT_EQ(project["name"], "Allgemein");
  EXPECT_EQ(project["billableDefault"], false);
  EXPECT_EQ(client_row("TAVO-INTERNAL")["name"], "Intern");
  // Created rows reach the webhooks like any other, the client first; a second call creates
  // nothing and tells nobody.
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>{"client_created", "project_created"}));
  const auto revision = state->data_revision();
  set_settings([](settings::AppSettings& s) { s.language = "en"; });
  EXPECT_EQ(ok("ensure_internal_project"), project);
  EXPECT_EQ(webhooks->names().size(), 2u);
  EXPECT_EQ(state->data_revision(), revision);

  const std::string protected_text = state->translate_with_args("internal.error.protected");
  const std::string other = new_client("Acme");
  const ordered_json before = catalog();
  for (const char* id : {"TAVO-INTERNAL", "tavo-internal", "Tavo-Internal"}) {
    EXPECT_EQ(refused("update_client", {{"clientId", id}, {"input", client_input("Mine")}}), protected_text) << id;
  }
  EXPECT_EQ(refused("update_project",
                    {{"projectId", "tavo-internal-general"}, {"input", project_input(other, "General")}}),
            protected_text);
  EXPECT_EQ(catalog(), before);
}

TEST_F(CatalogDispatch, ProjectsAreCreatedAndChangedThroughTheStoreRules) {
  const std::string acme = new_client("Acme");
  const std::string beta = new_client("Beta");
  const ordered_json id = ok("create_project",
                     {{"input", project_input(acme, "  Web  ", {{"projectDescription", ""}, {"hourlyRate", 120}})}});
  ASSERT_TRUE(id.is_string());
  const ordered_json row = project_row(id);
  EXPECT_EQ(row["name"], "Web");
  EXPECT_EQ(row["projectDescription"], nullptr);  // the store keeps no empty description
  EXPECT_EQ(row["clientId"], acme);
  EXPECT_EQ(row["hourlyRate"], 120);
  std::vector<std::string> keys;
  for (const auto& [key, value] : row.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "clientId", "name", "projectDescription", "hourlyRate",
                                            "billableDefault", "isActive", "zgEngagementId",
                                            "roundingIncrementMinutes", "roundingMode", "budgetType", "budgetAmount",
                                            "budgetPeriod", "createdAt", "updatedAt"}));

  const ordered_json before = catalog();
  struct Case {
    std::string command;
    ordered_json args;
    std::string text;
  };
  const Case cases[] = {
      {"create_project", {{"input", project_input("nobody", "Web")}}, "Client not found"},
      {"create_project", {{"input", project_input(acme, "Web")}}, "A project with this name already exists for this client"},
      {"create_project", {{"input", project_input(acme, "  ")}}, "Project name is required"},
      {"create_project", {{"input", project_input(acme, std::string(101, 'p'))}},
       "Project name is too long (maximum 100 characters)"},
      {"update_project", {{"projectId", "nobody"}, {"input", project_input(acme, "X")}}, "Project not found"},
      {"update_project", {{"projectId", id}, {"input", project_input("nobody", "Web")}}, "Client not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.args), c.text) << c.command << " " << c.args;
  EXPECT_EQ(catalog(), before);

  // Moving the project takes its uninvoiced entries along; invoiced ones keep their client.
  add_entry("open", id, 30);
  add_entry("billed", id, 45, "zarvo:ranvo/invoice/1");
  EXPECT_EQ(ok("update_project", {{"projectId", id}, {"input", project_input(beta, "Web")}}), ordered_json(nullptr));
  EXPECT_EQ(project_row(id)["clientId"], beta);
  EXPECT_EQ(query_text("SELECT client_id FROM time_entry WHERE id = 'open'"), beta);
  EXPECT_EQ(query_text("SELECT client_id FROM time_entry WHERE id = 'billed'"), acme);
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>{"client_created", "client_created", "project_created",
                                                          "project_updated"}));
}

TEST_F(CatalogDispatch, WithoutTheSuiteStoreNothingIsRetiredOrRestored) {
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  add_entry("e1", web, 30);
  exec("UPDATE client SET is_active = 0 WHERE id = '" + acme + "'");
  const ordered_json before = catalog();
  const auto revision = state->data_revision();
  struct Case {
    std::string command;
    ordered_json args;
    std::string_view text;
  };
  const Case cases[] = {
      {"delete_client", {{"clientId", acme}}, cc::kCatalogUnavailableRetry},
      {"delete_project", {{"projectId", web}}, cc::kCatalogUnavailableRetry},
      {"permanently_delete_client", {{"clientId", acme}}, cc::kCatalogUnavailableRetry},
      {"delete_project_and_entries", {{"projectId", web}}, cc::kCatalogUnavailableRetry},
      {"restore_client", {{"clientId", acme}}, cc::kCatalogUnavailable},
      {"restore_project", {{"projectId", web}}, cc::kCatalogUnavailable},
      // The active check comes before the suite's.
      {"permanently_delete_project", {{"projectId", web}}, cc::kOnlyArchived},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.args), c.text) << c.command;
  EXPECT_EQ(catalog(), before);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(state->data_revision(), revision);
  // The plan only reads.
  EXPECT_EQ(ok("project_delete_plan", {{"projectId", web}}),
            ordered_json::parse(R"({"deleteCount":1,"deleteMinutes":30,"keepCount":0,"running":false})"));
}

TEST_F(CatalogDispatch, DeletingArchivesWhatTheSuiteStillUsesAndDeletesTheRest) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  const std::string app = new_project(acme, "App");
  const std::string lone = new_client("Lone");
  add_entry("e1", web, 30);
  publish(acme, {web, app});
  publish(lone);
  const auto hooks = webhooks->names().size();
  tavo_core::log::Capture capture;

  auto revision = state->data_revision();
  EXPECT_EQ(ok("delete_project", {{"projectId", app}}), "deleted");  // nothing refers to it
  EXPECT_EQ(project_row(app), ordered_json(nullptr));
  EXPECT_TRUE(capture.contains(Level::info, cc::kLogTarget, "project " + app + ": Deleted"));
  EXPECT_EQ(state->data_revision(), revision + 1);

  // Its engagement still refers to it, and an entry to the engagement.
  revision = state->data_revision();
  EXPECT_EQ(ok("delete_client", {{"clientId", acme}}), "archived");
  EXPECT_EQ(client_row(acme)["isActive"], false);
  EXPECT_TRUE(capture.contains(Level::info, cc::kLogTarget, "client " + acme + ": Archived"));
  EXPECT_EQ(state->data_revision(), revision + 1);

  EXPECT_EQ(ok("delete_client", {{"clientId", lone}}), "deleted");
  EXPECT_EQ(client_row(lone), ordered_json(nullptr));
  EXPECT_EQ(webhooks->names().size(), hooks);  // retirements fire no webhooks
}

TEST_F(CatalogDispatch, RetireFailuresAreAnsweredUnchanged) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  sync->failures[tavo_core::unicode::to_lower(acme)] = "Der Kunde ist nicht eindeutig dem gemeinsamen Katalog zugeordnet.";
  const auto revision = state->data_revision();
  const ordered_json before = catalog();
  EXPECT_EQ(refused("delete_client", {{"clientId", acme}}),
            "Der Kunde ist nicht eindeutig dem gemeinsamen Katalog zugeordnet.");
  // Never published: the catalog does not know it.
  EXPECT_EQ(refused("delete_project", {{"projectId", web}}), zarvo_graph::catalog::kItemNotFound);
  EXPECT_EQ(refused("delete_project", {{"projectId", "nothing"}}), "Projekt nicht gefunden.");
  // The internal area is never published either.
  ok("ensure_internal_project");
  const ordered_json with_internal = catalog();
  EXPECT_EQ(refused("delete_client", {{"clientId", "TAVO-INTERNAL"}}), zarvo_graph::catalog::kItemNotFound);
  EXPECT_EQ(refused("delete_project", {{"projectId", "TAVO-INTERNAL-GENERAL"}}), zarvo_graph::catalog::kItemNotFound);
  EXPECT_EQ(catalog(), with_internal);
  EXPECT_EQ(state->data_revision(), revision + 1);  // only the internal area's creation
  static_cast<void>(before);
}

TEST_F(CatalogDispatch, AClientDeletedSuiteWideCountsAsDeleted) {
  link_suite();
  const std::string acme = new_client("Acme");
  publish(acme);
  {
    auto store = core();
    auto db = store.lock_connection();
    ASSERT_TRUE((*db)->exec("INSERT INTO meta (key, value) VALUES ('catalog.state.zarvo:core/org/" +
                            tavo_core::unicode::to_lower(acme) + "', 'deleted')"));
  }
  EXPECT_EQ(ok("delete_client", {{"clientId", acme}}), "deleted");
  EXPECT_EQ(client_row(acme), ordered_json(nullptr));
}

TEST_F(CatalogDispatch, RestoringBringsBackTheCatalogItemThenTheLocalRow) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  add_entry("kept", web, 30, "zarvo:ranvo/invoice/9");
  publish(acme, {web});
  EXPECT_EQ(ok("delete_project", {{"projectId", web}}), "archived");  // its invoiced entry refers to it
  EXPECT_EQ(ok("delete_client", {{"clientId", acme}}), "archived");
  const std::string engagement = "zarvo:core/engagement/" + tavo_core::unicode::to_lower(web);
  EXPECT_EQ(catalog_state(engagement), "archived");

  const auto revision = state->data_revision();
  EXPECT_EQ(ok("restore_project", {{"projectId", web}}), ordered_json(nullptr));
  EXPECT_EQ(project_row(web)["isActive"], true);
  EXPECT_EQ(catalog_state(engagement), std::nullopt);
  EXPECT_EQ(ok("restore_client", {{"clientId", acme}}), ordered_json(nullptr));
  EXPECT_EQ(client_row(acme)["isActive"], true);
  EXPECT_EQ(state->data_revision(), revision + 2);

  EXPECT_EQ(refused("restore_client", {{"clientId", "nobody"}}), cc::kClientNotFound);
  EXPECT_EQ(refused("restore_project", {{"projectId", "nobody"}}), cc::kProjectNotFound);
}

TEST_F(CatalogDispatch, AnUnknownClientIsRefusedBeforeTheCoreStoreIsOpened) {
  const std::filesystem::path elsewhere = dir.path() / "unopened";
  ASSERT_TRUE(state->services().suite->set(services::SuiteServices{elsewhere, false, nullptr, nullptr}));
  EXPECT_EQ(refused("restore_client", {{"clientId", "nobody"}}), cc::kClientNotFound);
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(CatalogDispatch, AProjectDeletedSuiteWideCannotBeRestored) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  publish(acme, {web});
  exec("UPDATE project SET is_active = 0 WHERE id = '" + web + "'");
  {
    auto store = core();
    ASSERT_TRUE(store.retire_engagement(tavo_core::unicode::to_lower(web)));  // deleted: nothing refers to it
  }
  const auto revision = state->data_revision();
  EXPECT_EQ(refused("restore_project", {{"projectId", web}}), zarvo_graph::catalog::kDeletedSuiteWide);
  EXPECT_EQ(project_row(web)["isActive"], false);
  EXPECT_EQ(state->data_revision(), revision);
}

TEST_F(CatalogDispatch, ARestoreWhoseLocalStepFailsStillAnswersTheRestoreAndLogsIt) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  add_entry("kept", web, 30, "zarvo:ranvo/invoice/9");
  publish(acme, {web});
  ASSERT_EQ(ok("delete_project", {{"projectId", web}}), "archived");
  exec("CREATE TRIGGER no_project_updates BEFORE UPDATE ON project BEGIN SELECT RAISE(ABORT, 'project rows are frozen'); END;"
       "CREATE TRIGGER no_project_inserts BEFORE INSERT ON project BEGIN SELECT RAISE(ABORT, 'project rows are frozen'); END");
  tavo_core::log::Capture capture;
  const auto revision = state->data_revision();
  EXPECT_EQ(ok("restore_project", {{"projectId", web}}), ordered_json(nullptr));
  EXPECT_EQ(catalog_state("zarvo:core/engagement/" + tavo_core::unicode::to_lower(web)), std::nullopt);
  EXPECT_TRUE(capture.contains(Level::warn, cc::kLogTarget, "project rows are frozen")) << "no warning";
  EXPECT_EQ(state->data_revision(), revision + 1);
}

TEST_F(CatalogDispatch, OnlyArchivedRowsAreDeletedForGoodAndOnlyWhenTheyGo) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  const std::string lone = new_client("Lone");
  add_entry("e1", web, 30);
  publish(acme, {web});
  publish(lone);
  const ordered_json before = catalog();
  EXPECT_EQ(refused("permanently_delete_client", {{"clientId", acme}}), cc::kOnlyArchived);
  EXPECT_EQ(refused("permanently_delete_project", {{"projectId", web}}), cc::kOnlyArchived);
  EXPECT_EQ(catalog(), before);
  EXPECT_EQ(sync->calls, 0);

  // Still used in the suite: archived again, which is no permanent delete.
  exec("UPDATE client SET is_active = 0 WHERE id = '" + acme + "'");
  EXPECT_EQ(refused("permanently_delete_client", {{"clientId", acme}}), cc::kClientStillInUse);
  EXPECT_EQ(client_row(acme)["isActive"], false);

  exec("UPDATE client SET is_active = 0 WHERE id = '" + lone + "'");
  EXPECT_EQ(ok("permanently_delete_client", {{"clientId", lone}}), ordered_json(nullptr));
  EXPECT_EQ(client_row(lone), ordered_json(nullptr));

  // No local row passes the local check; the retire operation reports it.
  EXPECT_EQ(refused("permanently_delete_project", {{"projectId", "nothing"}}), "Projekt nicht gefunden.");
}

TEST_F(CatalogDispatch, APermanentDeleteOfAProjectStillInvoicedKeepsItArchived) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  add_entry("kept", web, 30, "zarvo:ranvo/invoice/9");
  publish(acme, {web});
  exec("UPDATE project SET is_active = 0 WHERE id = '" + web + "'");
  EXPECT_EQ(refused("permanently_delete_project", {{"projectId", web}}), cc::kProjectStillInUse);
  EXPECT_EQ(project_row(web)["isActive"], false);
  exec("DELETE FROM time_entry");
  EXPECT_EQ(ok("permanently_delete_project", {{"projectId", web}}), ordered_json(nullptr));
  EXPECT_EQ(project_row(web), ordered_json(nullptr));
}

TEST_F(CatalogDispatch, TheDeletePlanCountsWhatGoesAndWhatStays) {
  const std::string acme = new_client("Acme");
  struct Case {
    std::string name;
    struct Entry {
      int minutes;
      std::optional<std::string> invoice;
      bool running;
    };
    std::vector<Entry> entries;
    std::string plan;
  };
  const Case cases[] = {
      {"none", {}, R"({"deleteCount":0,"deleteMinutes":0,"keepCount":0,"running":false})"},
      {"three", {{30, std::nullopt, false}, {45, std::nullopt, false}, {60, "zarvo:ranvo/invoice/1", false}},
       R"({"deleteCount":2,"deleteMinutes":75,"keepCount":1,"running":false})"},
      {"running billed", {{20, "zarvo:ranvo/invoice/2", true}, {10, std::nullopt, false}},
       R"({"deleteCount":1,"deleteMinutes":10,"keepCount":1,"running":true})"},
      {"running open", {{0, std::nullopt, true}}, R"({"deleteCount":1,"deleteMinutes":0,"keepCount":0,"running":true})"},
      {"empty reference", {{15, "", false}, {5, std::nullopt, false}}, R"({"deleteCount":2,"deleteMinutes":20,"keepCount":0,"running":false})"},
      {"large", {{2'000'000'000, std::nullopt, false}, {2'000'000'000, std::nullopt, false}},
       R"({"deleteCount":2,"deleteMinutes":4000000000,"keepCount":0,"running":false})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string project = new_project(acme, c.name);
    for (const auto& e : c.entries) add_entry("p" + std::to_string(++n), project, e.minutes, e.invoice, e.running);
    EXPECT_EQ(ok("project_delete_plan", {{"projectId", project}}), ordered_json::parse(c.plan)) << c.name;
  }
  EXPECT_EQ(ok("project_delete_plan", {{"projectId", "no such project"}}),
            ordered_json::parse(R"({"deleteCount":0,"deleteMinutes":0,"keepCount":0,"running":false})"));
  // The plan's key order is fixed.
  EXPECT_EQ(call("project_delete_plan", {{"projectId", "x"}}).second.dump(),
            R"({"deleteCount":0,"deleteMinutes":0,"keepCount":0,"running":false})");
}

TEST_F(CatalogDispatch, DeletingAProjectWithItsEntriesKeepsTheInvoicedOnes) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  const std::string app = new_project(acme, "App");
  publish(acme, {web});
  add_entry("a", web, 30);
  add_entry("b", web, 45, "");  // an empty reference is no invoice
  add_entry("c", web, 60, "zarvo:ranvo/invoice/1");
  add_entry("other", app, 15);
  const ordered_json plan = ok("project_delete_plan", {{"projectId", web}});
  const auto hooks = webhooks->names().size();
  tavo_core::log::Capture capture;

  EXPECT_EQ(ok("delete_project_and_entries", {{"projectId", web}}), "archived");  // the invoiced entry stays
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry WHERE project_id = '" + web + "'"), plan["keepCount"]);
  EXPECT_EQ(query_text("SELECT id FROM time_entry WHERE project_id = '" + web + "'"), "c");
  const auto names = webhooks->names();
  EXPECT_EQ(names.size() - hooks, plan["deleteCount"].get<std::size_t>());
  for (std::size_t i = hooks; i < names.size(); ++i) EXPECT_EQ(names[i], "time_entry_deleted");
  EXPECT_TRUE(capture.contains(Level::info, cc::kLogTarget, "project " + web + ": 2 entries deleted before retiring"));
  EXPECT_TRUE(capture.contains(Level::info, cc::kLogTarget, "project " + web + ": Archived"));
  EXPECT_EQ(project_row(web)["isActive"], false);
}

TEST_F(CatalogDispatch, ARunningTimerOfTheProjectStopsTheDeletion) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  publish(acme, {web});
  add_entry("done", web, 30);
  add_entry("now", web, 0, std::nullopt, true);
  for (const char* language : {"en", "de"}) {
    set_settings([&](settings::AppSettings& s) { s.language = language; });
    EXPECT_EQ(refused("delete_project_and_entries", {{"projectId", web}}),
              state->translate_with_args("main.projects.delete.running"))
        << language;
  }
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(sync->calls, 0);
}

TEST_F(CatalogDispatch, WhenTheCatalogStepFailsTheEntriesStayDeletedAndTheWindowsLearnIt) {
  link_suite();
  const std::string acme = new_client("Acme");
  const std::string web = new_project(acme, "Web");
  add_entry("a", web, 30);
  add_entry("c", web, 60, "zarvo:ranvo/invoice/1");
  const std::string text = "Das Projekt ist nicht eindeutig dem gemeinsamen Katalog zugeordnet.";
  sync->failures[tavo_core::unicode::to_lower(web)] = text;
  tavo_core::log::Capture capture;
  const auto revision = state->data_revision();
  EXPECT_EQ(refused("delete_project_and_entries", {{"projectId", web}}), text);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(project_row(web)["isActive"], true);
  EXPECT_EQ(state->data_revision(), revision + 1);
  EXPECT_TRUE(capture.contains(Level::warn, cc::kLogTarget, text));
}

TEST_F(CatalogDispatch, TextsThatLookLikeSqlAreOnlyData) {
  link_suite();
  const std::string name = "Robert'); DROP TABLE client;--";
  const std::string acme = new_client(name);
  EXPECT_EQ(client_row(acme)["name"], name);
  const std::string web = new_project(acme, "Web' OR '1'='1");
  add_entry("e1", web, 30);
  add_entry("e2", web, 45, "zarvo:ranvo/invoice/1");
  const ordered_json before = catalog();
  const std::string injected = "x' OR '1'='1";
  struct Case {
    std::string command;
    ordered_json args;
    std::string text;
  };
  const Case cases[] = {
      {"update_client", {{"clientId", injected}, {"input", client_input("Other")}}, "Client not found"},
      {"update_project", {{"projectId", injected}, {"input", project_input(acme, "Other")}}, "Project not found"},
      {"create_project", {{"input", project_input(injected, "Other")}}, "Client not found"},
      {"restore_client", {{"clientId", injected}}, std::string(cc::kClientNotFound)},
      {"restore_project", {{"projectId", injected}}, std::string(cc::kProjectNotFound)},
      {"delete_client", {{"clientId", injected}}, "Kunde nicht gefunden."},
      {"permanently_delete_project", {{"projectId", injected}}, "Projekt nicht gefunden."},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.command, c.args), c.text) << c.command;
  EXPECT_EQ(ok("project_delete_plan", {{"projectId", injected}}),
            ordered_json::parse(R"({"deleteCount":0,"deleteMinutes":0,"keepCount":0,"running":false})"));
  // The deletion finds no entry of such a project; the catalog then does not know it.
  EXPECT_EQ(refused("delete_project_and_entries", {{"projectId", injected}}), "Projekt nicht gefunden.");
  EXPECT_EQ(catalog(), before);
  EXPECT_EQ(entries(), 2);
}

}  // namespace
}  // namespace tavo_app::testing
