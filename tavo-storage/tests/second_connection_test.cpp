#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/guarded_write.hpp"
#include "store_writes_support.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_storage/frozen.hpp"
#include "tavo_storage/second_connection.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace tavo_storage {
namespace {

using testing::at;
using testing::ts;

class SecondConnectionWrites : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1), ('beta', 'Beta', 1);"
         "INSERT INTO project (id, client_id, name, billable_default, is_active) VALUES ('site', 'acme', 'Site', 1, 1),"
         " ('b1', 'beta', 'B1', 1, 1), ('b2', 'beta', 'B2', 1, 1);"
         "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running) VALUES ('e1', 'acme', 'site', 'work', '2025-03-07 08:00:00.000', '2025-03-07 09:00:00.000', 60, "
         "0)");
  }
  StoreLocation location() const { return StoreLocation{store_path(), std::nullopt}; }
  tavo_core::Client client(std::string id) {
    tavo_core::Client c;
    c.id = std::move(id);
    c.name = "New";
    c.created_at = at(9, 0, 0, 123'456'789);
    return c;
  }
  tavo_core::WebhookConfig webhook(std::string id) {
    tavo_core::WebhookConfig w;
    w.id = std::move(id);
    w.name = "Hook";
    w.url = "https://example.org/hook";
    w.events = "time_entry_created";
    w.created_at = at(9, 0);
    return w;
  }
};

TEST_F(SecondConnectionWrites, ARefusedDeleteFailsTheWholeBatch) {
  // The entry's project id differs from the project's only in letter case.
  exec("UPDATE time_entry SET project_id = 'SITE' WHERE id = 'e1'");
  auto failed = apply_catalog_changes(location(), {InsertClient{client("fresh")}, DeleteProject{"site"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'fresh'"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project WHERE id = 'site'"), 1);

  auto client_in_use = apply_catalog_changes(location(), {DeleteClient{"ACME"}});
  ASSERT_FALSE(client_in_use);

  // Projects deleted earlier in the batch no longer hold their client.
  auto applied = apply_catalog_changes(location(), {DeleteProject{"b1"}, DeleteProject{"b2"}, DeleteClient{"beta"},
                                                    InsertClient{client("fresh")}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(*applied);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'beta'"), 0);
  EXPECT_EQ(query_text("SELECT created_at || ' ' || is_active FROM client WHERE id = 'fresh'"),
            ts(at(9, 0, 0, 123'000'000)) + " 1");
}

TEST_F(SecondConnectionWrites, UpdatesWriteOnlyTheGivenColumns) {
  auto nothing = apply_catalog_changes(location(), {UpdateClient{"acme", {}, {}, {}, {}, {}}});
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);

  UpdateTimeEntry detach;
  detach.id = "e1";
  detach.project_id = std::optional<std::string>();  // set to NULL
  auto detached = apply_catalog_changes(location(), {detach});
  ASSERT_TRUE(detached) << detached.error();
  EXPECT_TRUE(*detached);
  EXPECT_EQ(query_text("SELECT ifnull(project_id, 'NULL') || ' ' || client_id || ' ' || billable FROM time_entry"),
            "NULL acme 1");

  UpdateTimeEntry invoiced;
  invoiced.id = "e1";
  invoiced.zg_invoice_ref = std::optional<std::string>("INV-7");
  invoiced.frozen_earnings = std::optional<double>(12.5);
  invoiced.billable = false;
  UpdateProject renamed;
  renamed.id = "site";
  renamed.name = "Renamed";
  renamed.hourly_rate = 80;
  ASSERT_TRUE(apply_catalog_changes(location(), {invoiced, renamed}));
  EXPECT_EQ(query_text("SELECT zg_invoice_ref || ' ' || frozen_earnings || ' ' || billable FROM time_entry"),
            "INV-7 12.5 0");
  EXPECT_EQ(query_text("SELECT name || ' ' || hourly_rate FROM project WHERE id = 'site'"), "Renamed 80.0");
}

TEST_F(SecondConnectionWrites, ForeignKeysHoldOnTheSeparateConnection) {
  tavo_core::Project orphan;
  orphan.id = "orphan";
  orphan.client_id = "nobody";
  orphan.name = "Orphan";
  auto refused = apply_catalog_changes(location(), {InsertClient{client("fresh")}, InsertProject{orphan}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("FOREIGN KEY"), std::string::npos) << refused.error();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'fresh'"), 0);
}

TEST_F(SecondConnectionWrites, WebhookInsertsAndDuplicates) {
  ASSERT_TRUE(insert_webhook(location(), webhook("w1")));
  auto stored = store().get_webhook("w1");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->url, "https://example.org/hook");
  auto duplicate = insert_webhook(location(), webhook("w1"));
  ASSERT_FALSE(duplicate);
  EXPECT_NE(duplicate.error().find("UNIQUE"), std::string::npos) << duplicate.error();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_config"), 1);
}

TEST_F(SecondConnectionWrites, APathThatIsNoTextFailsBeforeAnyTransaction) {
  auto opened = db::open_connection(dir_.path() / "bad\xFFname.sqlite");
  ASSERT_FALSE(opened);
  auto failed = insert_webhook(StoreLocation{dir_.path() / "bad\xFFname.sqlite", std::nullopt}, webhook("w1"));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "bad\xFFname.sqlite"));
}

TEST_F(SecondConnectionWrites, WaitsForAWriteTransactionOfTheStoreConnection) {
  std::atomic<bool> started{false};
  tavo_core::Result<void, std::string> inserted = tavo_core::err(std::string("not run"));
  std::thread writer;
  {
    auto connection = store().lock_connection();
    ASSERT_TRUE(connection->exec("BEGIN IMMEDIATE; INSERT INTO client (id, name) VALUES ('held', 'Held')"));
    writer = std::thread([&] {
      started = true;
      inserted = insert_webhook(location(), webhook("w1"));
    });
    tavo_testing::wait_until([&] { return started.load(); }, std::chrono::seconds(5));
    ASSERT_TRUE(connection->exec("COMMIT"));
  }
  writer.join();
  ASSERT_TRUE(inserted) << inserted.error();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_config"), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'held'"), 1);
}

TEST_F(SecondConnectionWrites, TheCatalogLockAndItsTimeout) {
  const auto container = dir_.path() / "suite";
  auto held = zarvo_graph::migration_lock::try_lock_file(container / "catalog.oslock");
  ASSERT_EQ(held.kind, zarvo_graph::migration_lock::LockAttempt::Kind::Acquired);

  // The webhook adapter has no container: it never waits for the lock.
  ASSERT_TRUE(insert_webhook(location(), webhook("w1")));

  bool ran = false;
  auto timed_out = db::with_catalog_lock(
      container, [&]() -> StoreResult<bool> { ran = true; return true; }, std::chrono::milliseconds(60));
  ASSERT_FALSE(timed_out);
  EXPECT_FALSE(ran);
  EXPECT_EQ(timed_out.error().message(), "database error: lock timeout: catalog.oslock");
}

TEST_F(SecondConnectionWrites, TheGuardRefusesNewLinksToDeletedItems) {
  const auto container = dir_.path() / "suite";
  std::filesystem::create_directories(container);
  {
    auto core = zarvo_graph::sqlite::Connection::open(container / "core.sqlite");
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "INSERT INTO meta VALUES ('catalog.state.zarvo:core/engagement/eng-9', 'deleted')"));
  }
  UpdateProject link;
  link.id = "site";
  link.zg_engagement_id = "ENG-9";
  auto refused = apply_catalog_changes(StoreLocation{store_path(), container}, {link});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("suiteweit gelöscht"), std::string::npos) << refused.error();
  EXPECT_EQ(query_text("SELECT ifnull(zg_engagement_id, 'NULL') FROM project WHERE id = 'site'"), "NULL");
  EXPECT_TRUE(std::filesystem::exists(container / "catalog.oslock"));
}

class FrozenBackfill : public testing::WritePathFixture {};
INSTANTIATE_TEST_SUITE_P(Paths, FrozenBackfill, ::testing::Bool(), testing::path_name);

TEST_P(FrozenBackfill, FreezesInvoicedEntriesOnce) {
  exec("UPDATE project SET hourly_rate = 100 WHERE id = 'site'");
  add_entry("billed", "site", at(9, 0), at(10, 30), ", zg_invoice_ref, updated_at",
            ", 'INV-1', '2025-03-01 00:00:00.000'");
  exec("UPDATE time_entry SET duration = 90 WHERE id = 'billed'");
  add_entry("unbilled", "site", at(11, 0), at(12, 0), ", zg_invoice_ref, billable", ", 'INV-1', 0");
  add_entry("kept", "site", at(13, 0), at(14, 0), ", zg_invoice_ref, frozen_earnings", ", 'INV-2', 7.5");
  add_entry("open", "site", at(15, 0), at(16, 0));
  const tavo_core::calc::earnings::RoundingRule rule{0, tavo_core::RoundingMode::nearest};

  auto frozen = frozen::backfill_frozen_earnings(store(), at(18, 0), rule);
  ASSERT_TRUE(frozen) << frozen.error().message();
  EXPECT_EQ(*frozen, 2);
  EXPECT_EQ(query_text("SELECT group_concat(id || '=' || ifnull(frozen_earnings, 'NULL'), ' ') FROM (SELECT * FROM "
                       "time_entry ORDER BY id)"),
            "billed=150.0 kept=7.5 open=NULL unbilled=0.0");
  EXPECT_EQ(query_text("SELECT updated_at FROM time_entry WHERE id = 'billed'"), "2025-03-01 00:00:00.000");
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::TimeEntries}));
  EXPECT_EQ(notified[0].rows.size(), 2u);

  auto again = frozen::backfill_frozen_earnings(store(), at(18, 0), rule);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(notified.size(), 1u);
}

}  // namespace
}  // namespace tavo_storage
