#pragma once
// A real application store attached to a real suite container in a fresh folder, the store's
// own SyncLocalStore over it (with recording follow-ups), and plain-SQL helpers for both the
// application store and the suite's core.sqlite.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/suite_catalog_registrar.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/time.hpp"
#include "tavo_zarvo/sync/entry_pricing.hpp"
#include "tavo_zarvo/sync/store_local_store.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_zarvo::testing {

class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_storage::db::open_or_recover(store_file(), tavo_testing::berlin_zone());
    ASSERT_TRUE(opened) << opened.error().message();
    store_.emplace(std::move(opened->store));
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    ASSERT_TRUE(core) << core.error().message();
    tavo_storage::SuiteCatalogRegistrar registrar;
    ASSERT_TRUE(store_->attach_suite_container(container(), registrar));
    local = std::make_shared<sync::StoreLocalStore>(
        store_file(), container(), *store_,
        sync::StoreFollowups{[this](const std::vector<tavo_storage::ChangeRecord>& changes) {
                               webhook_records += changes.size();
                             },
                             [this] { ++catalog_snapshots; }});
  }

  std::filesystem::path store_file() const { return dir_.path() / "tavo.sqlite"; }
  std::filesystem::path container() const { return dir_.path() / "suite"; }
  const tavo_storage::Store& store() const { return *store_; }

  void exec(std::string_view sql) {
    auto connection = store_->lock_connection();
    auto status = connection->exec(sql);
    ASSERT_TRUE(status) << status.error().message << " in " << sql;
  }
  std::string local_text(std::string_view sql) { return text_of(*store_->lock_connection(), sql); }
  // The client "acme" and its project "site" at 80.0 an hour.
  void add_acme_site() {
    exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1)");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate) VALUES "
         "('site', 'acme', 'Site', 1, 1, 80.0)");
  }

  // Three finished entries of "site", 90 minutes each: e1 billable, e2 not, e3 billable and
  // already on the invoice `other` at 99.5.
  void add_invoice_entries(const std::string& other) {
    exec("INSERT INTO time_entry (id, client_id, project_id, start_time, end_time, duration, is_running, billable, "
         "zg_invoice_ref, frozen_earnings) VALUES "
         "('e1', 'acme', 'site', '2025-03-04 08:00:00', '2025-03-04 09:30:00', 90, 0, 1, NULL, NULL), "
         "('e2', 'acme', 'site', '2025-03-04 10:00:00', '2025-03-04 11:30:00', 90, 0, 0, NULL, NULL), "
         "('e3', 'acme', 'site', '2025-03-04 12:00:00', '2025-03-04 13:30:00', 90, 0, 1, '" + other + "', 99.5)");
  }

  // A meeting node of the meetings application (its projection opened beforehand).
  void add_meeting(const std::string& id, const std::string& props) {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "pelu.projection.sqlite");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("INSERT INTO nodes (urn, type, app, title, propsJSON, searchText, updatedAt) VALUES "
                         "('zarvo:pelu/meeting/" + id + "', 'meeting', 'pelu', 'Call', '" + props +
                         "', 'Call', '2025-03-04 08:00:00.000')"));
  }

  // The core store as another process sees it.
  void core_exec(std::string_view sql) {
    auto core = open_core();
    auto status = core.exec(sql);
    ASSERT_TRUE(status) << status.error().message << " in " << sql;
  }
  std::string core_text(std::string_view sql) {
    auto core = open_core();
    return text_of(core, sql);
  }
  std::int64_t core_int(std::string_view sql) {
    auto core = open_core();
    auto value = core.query_int64(sql);
    EXPECT_TRUE(value) << sql;
    return value && *value ? **value : -1;
  }

  tavo_testing::TempDir dir_;
  std::optional<tavo_storage::Store> store_;
  std::shared_ptr<sync::StoreLocalStore> local;
  std::shared_ptr<sync::DefaultsPricing> pricing = std::make_shared<sync::DefaultsPricing>(
      [] { return sync::PricingDefaults{"EUR", {1, tavo_core::RoundingMode::nearest}}; });
  std::atomic<std::size_t> webhook_records{0};
  std::atomic<int> catalog_snapshots{0};

 private:
  zarvo_graph::sqlite::Connection open_core() {
    auto core = zarvo_graph::sqlite::Connection::open(container() / "core.sqlite");
    EXPECT_TRUE(core);
    (void)core->exec("PRAGMA busy_timeout = 5000");
    return std::move(*core);
  }
  static std::string text_of(zarvo_graph::sqlite::Connection& connection, std::string_view sql) {
    auto value = connection.query_text(sql);
    EXPECT_TRUE(value) << sql;
    return value && *value ? **value : std::string("<null>");
  }
};

}  // namespace tavo_zarvo::testing
