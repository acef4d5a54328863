#include "tavo_zarvo/sync/store_local_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "sync_fixture.hpp"
#include "tavo_core/time.hpp"

namespace tavo_zarvo::testing {
namespace {

using tavo_testing::utc;

std::string stamp(tavo_core::Instant t) { return tavo_core::format_db_timestamp(t); }

class StoreLocalStoreTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    exec("INSERT INTO client (id, name, is_active, zg_org_id) VALUES ('acme', 'Acme', 1, 'org-acme'), "
         "('beta', 'Beta', 1, NULL)");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active, zg_engagement_id) VALUES "
         "('p-b', 'acme', 'Beta site', 1, 1, 'eng-1'), ('p-a', 'acme', 'Alpha site', 1, 1, 'eng-1'), "
         "('p-c', 'beta', 'Other', 1, 1, NULL)");
  }
  void add_entry(const std::string& id, const std::string& project, int hour, bool running = false) {
    const auto start = utc(2025, 3, 7, hour, 0);
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running) SELECT '" + id + "', client_id, id, 'work', '" + stamp(start) + "', " +
         (running ? std::string("NULL") : "'" + stamp(*start.plus_seconds(3600)) + "'") + ", 60, " +
         (running ? "1" : "0") + " FROM project WHERE id = '" + project + "'");
  }
  static std::vector<std::string> ids_of(const auto& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
  }
};

TEST_F(StoreLocalStoreTest, MeetingEntriesAreThoseWithTheExactLowerCasePrefix) {
  for (const auto* id : {"pelu-", "pelu-m1", "PELU-m2", "pelux", "pel"}) add_entry(id, "p-a", 9);
  auto meetings = local->list_meeting_entries();
  ASSERT_TRUE(meetings);
  auto ids = ids_of(*meetings);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"pelu-", "pelu-m1"}));
}

TEST_F(StoreLocalStoreTest, MeetingEntriesComeWholeAndLatestStartFirst) {
  add_entry("pelu-early", "p-a", 7);
  add_entry("pelu-late", "p-a", 11);
  add_entry("other", "p-a", 12);
  add_entry("pelu-mid", "p-a", 9);
  auto meetings = local->list_meeting_entries();
  ASSERT_TRUE(meetings);
  EXPECT_EQ(ids_of(*meetings), (std::vector<std::string>{"pelu-late", "pelu-mid", "pelu-early"}));
  auto whole = local->get_entry("pelu-mid");
  ASSERT_TRUE(whole && *whole);
  const auto& mid = meetings->at(1);
  EXPECT_EQ(std::tie(mid.project_id, mid.client_id, mid.entry_description, mid.start_time, mid.end_time, mid.duration),
            std::tie((*whole)->project_id, (*whole)->client_id, (*whole)->entry_description, (*whole)->start_time,
                     (*whole)->end_time, (*whole)->duration));
}

TEST_F(StoreLocalStoreTest, ScansFindTheFirstRowByNameWithTheExactReference) {
  auto project = local->find_project_by_engagement("eng-1");
  ASSERT_TRUE(project);
  ASSERT_TRUE(*project);
  EXPECT_EQ((*project)->id, "p-a");  // "Alpha site" sorts before "Beta site"
  auto upper = local->find_project_by_engagement("ENG-1");
  ASSERT_TRUE(upper);
  EXPECT_FALSE(*upper);
  auto client = local->find_client_by_organization("ORG-ACME");
  ASSERT_TRUE(client);
  EXPECT_FALSE(*client);
  auto found = local->find_client_by_organization("org-acme");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->id, "acme");
}

TEST_F(StoreLocalStoreTest, FinishedEntriesOfClientsAndProjectsComeOnceWithoutRunningOnes) {
  add_entry("e1", "p-a", 9);
  add_entry("e2", "p-c", 8);
  add_entry("running", "p-a", 11, true);
  auto entries = local->finished_entries_for({"acme"}, {"p-a", "p-c"});
  ASSERT_TRUE(entries);
  EXPECT_EQ(ids_of(*entries), (std::vector<std::string>{"e2", "e1"}));
  auto finished = local->list_finished_entries();
  ASSERT_TRUE(finished);
  EXPECT_EQ(ids_of(*finished), (std::vector<std::string>{"e2", "e1"}));
}

TEST_F(StoreLocalStoreTest, ProjectsOfAClientNamedTwiceComeTwice) {
  auto projects = local->projects_of_clients({"beta", "beta"});
  ASSERT_TRUE(projects);
  EXPECT_EQ(ids_of(*projects), (std::vector<std::string>{"p-c", "p-c"}));
}

TEST_F(StoreLocalStoreTest, AMeetingUpsertedTwiceIsOneEntryKeptAsFirstStored) {
  const sync::MeetingEntryUpsert first{"pelu", "m7", "Standup", utc(2025, 3, 7, 9, 0), utc(2025, 3, 7, 9, 30)};
  auto stored = local->upsert_meeting_entry(first);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->id, "pelu-m7");
  const std::size_t records = webhook_records.load();
  EXPECT_GT(records, 0u);
  auto again = first;
  again.description = "Renamed";
  auto second = local->upsert_meeting_entry(again);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->entry_description, "Standup");
  EXPECT_EQ(local_text("SELECT COUNT(*) || '|' || entry_description FROM time_entry WHERE id LIKE 'pelu-%'"),
            "1|Standup");
}

TEST_F(StoreLocalStoreTest, ARefusedDeleteRollsBackTheWholeListWithTheStoreError) {
  add_entry("e1", "p-a", 9);
  struct Case {
    const char* name;
    std::vector<sync::CatalogChange> changes;
  };
  tavo_storage::UpdateClient rename{"beta", {}, std::string("Renamed"), {}, {}, {}};
  const std::vector<Case> cases = {
      {"project with an entry", {rename, tavo_storage::DeleteProject{"p-a"}}},
      {"client with a project, other case", {rename, tavo_storage::DeleteClient{"BETA"}}},
      {"client with an entry, other case", {rename, tavo_storage::DeleteClient{"ACME"}}},
  };
  for (const auto& c : cases) {
    auto refused = local->apply_catalog_changes(c.changes);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().kind(), tavo_storage::StoreError::Kind::Sqlite) << c.name;
    EXPECT_NE(refused.error().message().find("is still referenced"), std::string::npos) << c.name;
    EXPECT_EQ(local_text("SELECT name FROM client WHERE id = 'beta'"), "Beta") << c.name;
  }
  EXPECT_EQ(catalog_snapshots.load(), 0);
}

TEST_F(StoreLocalStoreTest, PatchesOfMissingRowsChangeNothingAndAskForNoSnapshot) {
  tavo_storage::UpdateClient client{"nobody", {}, std::string("X"), {}, {}, {}};
  tavo_storage::UpdateTimeEntry entry;
  entry.id = "missing";
  entry.zg_invoice_ref = std::optional<std::string>();
  ASSERT_TRUE(local->apply_catalog_changes({client, entry}));
  EXPECT_EQ(catalog_snapshots.load(), 0);
}

TEST_F(StoreLocalStoreTest, AnEntryPatchClearsTheInvoiceReferenceAndKeepsTheRest) {
  add_entry("e1", "p-a", 9);
  exec("UPDATE time_entry SET zg_invoice_ref = 'zarvo:ranvo/invoice/a', frozen_earnings = 120.0, notes = 'n' "
       "WHERE id = 'e1'");
  tavo_storage::UpdateTimeEntry patch;
  patch.id = "e1";
  patch.zg_invoice_ref = std::optional<std::string>();
  ASSERT_TRUE(local->apply_catalog_changes({patch}));
  EXPECT_EQ(local_text("SELECT ifnull(zg_invoice_ref, 'NULL') || '|' || frozen_earnings || '|' || notes || '|' || "
                       "project_id FROM time_entry WHERE id = 'e1'"),
            "NULL|120.0|n|p-a");
  EXPECT_EQ(catalog_snapshots.load(), 1);
}

}  // namespace
}  // namespace tavo_zarvo::testing
