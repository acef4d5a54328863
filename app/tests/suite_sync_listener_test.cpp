#include "tavo_app/orchestrator/suite_sync_listener.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/store_sync_adapter.hpp"
#include "tavo_app/orchestrator/suite_pricing.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace tavo_app::testing {
namespace {

class SuiteSyncListenerTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    ASSERT_TRUE(zarvo_graph::core_store::CoreStore::open(container()));
    auto local = std::make_shared<orchestrator::StoreSyncAdapter>(paths.store_file(), container(), state->store(), state);
    sync = tavo_zarvo::sync::start(container(), local, orchestrator::suite_entry_pricing(state->services().billing));
    ASSERT_TRUE(state->services().suite->set(services::SuiteServices{.container = container(), .sync = nullptr, .uplift = sync}));
    state->store().add_change_listener([weak = std::weak_ptr<const state::AppState>(state)](
                                           const tavo_storage::StoreChangeSet& change) {
      orchestrator::on_local_change(weak, change);
    });
  }
  void TearDown() override { tavo_zarvo::sync::stop(*sync); }

  std::filesystem::path container() const { return dir.path() / "suite"; }
  std::string core_text(const std::string& sql) {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "core.sqlite");
    auto text = db->query_text(sql);
    return text && *text ? **text : "<null>";
  }
  std::int64_t nodes() {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "tavo.projection.sqlite");
    if (!db) return -1;
    auto count = db->query_int64("SELECT COUNT(*) FROM nodes");
    return count && *count ? **count : -1;
  }

  std::shared_ptr<tavo_zarvo::sync::SuiteSync> sync;
};

TEST_F(SuiteSyncListenerTest, StoreWritesReachTheSuiteAndADeletedEntrysNodeGoesAtOnce) {
  const auto project = add_project("Site", "Acme");
  const auto client = client_ids.at("Acme");
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    return core_text("SELECT name FROM organizations WHERE id = lower('" + client + "')") == "Acme";
  }));
  add_finished(project, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  sync->run_uplift_cycle();
  ASSERT_EQ(nodes(), 1);
  const auto id = query_text("SELECT id FROM time_entry");
  ASSERT_TRUE(state->store().delete_entry(id, false));
  EXPECT_EQ(nodes(), 0);
  EXPECT_EQ(core_text("SELECT COUNT(*) FROM event_log WHERE type = 'timeentry.deleted'"), "1");
}

}  // namespace
}  // namespace tavo_app::testing
