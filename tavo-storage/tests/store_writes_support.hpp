#pragma once
// A store for the write tests, run twice: once local, once attached to a suite container (so
// every catalog and entry write takes catalog.oslock and the catalog guard).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"
#include "test_support.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::testing {

class AcceptingRegistrar : public CatalogSourceRegistrar {
 public:
  zarvo_graph::GraphStatus register_catalog_source(const std::filesystem::path&, const std::filesystem::path&) override {
    return tavo_core::ok;
  }
};

using tavo_testing::utc;
inline std::string ts(tavo_core::Instant t) { return tavo_core::format_db_timestamp(t); }

class WritePathFixture : public StoreFixture, public ::testing::WithParamInterface<bool> {
 protected:
  bool suite() const { return GetParam(); }
  std::filesystem::path container() const { return dir_.path() / "suite"; }

  void SetUp() override {
    if (suite()) {
      AcceptingRegistrar registrar;
      ASSERT_TRUE(store().attach_suite_container(container(), registrar));
    }
    store().add_change_listener([this](const StoreChangeSet& set) { notified.push_back(set); });
    exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1), ('beta', 'Beta', 1), "
         "('TAVO-INTERNAL', 'Intern', 1)");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active, zg_engagement_id) VALUES "
         "('site', 'acme', 'Site', 1, 1, 'ENG-1'), ('free', 'acme', 'Free', 0, 1, NULL), "
         "('other', 'beta', 'Other', 1, 1, NULL), ('TAVO-INTERNAL-GENERAL', 'TAVO-INTERNAL', 'General', 0, 1, NULL)");
  }

  void TearDown() override {
    // The suite path leaves its lock file behind; the local path never creates the container.
    EXPECT_EQ(std::filesystem::exists(container() / "catalog.oslock"), suite() && wrote_through_frame);
  }

  // A finished entry of a project, written with plain SQL.
  void add_entry(const std::string& id, const std::string& project, tavo_core::Instant start, tavo_core::Instant end,
                 const std::string& extra_columns = "", const std::string& extra_values = "") {
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running" + extra_columns + ") SELECT '" + id + "', client_id, id, 'work', '" + ts(start) + "', '" +
         ts(end) + "', 0, 0" + extra_values + " FROM project WHERE id = '" + project + "'");
  }
  void add_running(const std::string& id, const std::string& project, tavo_core::Instant start) {
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, is_running) SELECT '" +
         id + "', client_id, id, 'work', '" + ts(start) + "', 1 FROM project WHERE id = '" + project + "'");
  }
  void invoice(const std::string& id) { exec("UPDATE time_entry SET zg_invoice_ref = 'INV-1' WHERE id = '" + id + "'"); }

  // A snapshot of every entry row, to show that a refused write changed nothing.
  std::string entries_dump() {
    return query_text("SELECT group_concat(id || '|' || ifnull(client_id,'') || '|' || ifnull(project_id,'') || '|' || "
                      "ifnull(start_time,'') || '|' || ifnull(end_time,'') || '|' || is_running || '|' || billable || "
                      "'|' || ifnull(notes,'') || '|' || ifnull(updated_at,''), ';') FROM (SELECT * FROM time_entry "
                      "ORDER BY id)");
  }

  std::vector<StoreChangeSet> notified;
  bool wrote_through_frame = true;
};

inline std::string path_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Suite" : "Local"; }

}  // namespace tavo_storage::testing
