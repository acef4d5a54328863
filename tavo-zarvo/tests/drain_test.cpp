#include "tavo_zarvo/sync/drain.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "sync_fixture.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/change_bus.hpp"

namespace tavo_zarvo::testing {
namespace {

class DrainTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
    add_acme_site();
    exec("INSERT INTO time_entry (id, client_id, project_id, start_time, end_time, duration, is_running) VALUES "
         "('e1', 'acme', 'site', '2025-03-04 08:00:00', '2025-03-04 09:30:00', 90, 0)");
  }
  void TearDown() override { sync::stop(*sync); }

  // What the invoicing application appends.
  void issue_invoice() {
    core_exec("INSERT INTO event_log (type, urn, payloadJSON, app, ts) VALUES ('invoice.issued', "
              "'zarvo:ranvo/invoice/a', '{\"invoiceURN\":\"zarvo:ranvo/invoice/a\",\"entryURNs\":"
              "[\"zarvo:tavo/timeentry/e1\"]}', 'ranvo', '2025-03-05 09:00:00.000')");
  }
  std::string invoice_of_e1() { return local_text("SELECT ifnull(zg_invoice_ref, '-') FROM time_entry WHERE id = 'e1'"); }
  std::string cursor() {
    std::ifstream in(container() / "cursors" / "zarvo.lastSeenSeq.tavo");
    std::string text;
    in >> text;
    return text;
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(DrainTest, ActivationRegistersPublishesDrainsAndFollowsTheChangeBus) {
  issue_invoice();
  sync::open_core_store_at_start(*sync);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM action_registry WHERE app = 'tavo'"), 6);
  EXPECT_EQ(core_text("SELECT name FROM organizations WHERE id = 'acme'"), "Acme");
  EXPECT_EQ(invoice_of_e1(), "zarvo:ranvo/invoice/a");
  EXPECT_GE(std::stoll(cursor()), core_int("SELECT max(seq) FROM event_log WHERE type = 'invoice.issued'"));
  EXPECT_FALSE(sync->failing_since());

  core_exec("INSERT INTO event_log (type, urn, payloadJSON, app, ts) VALUES ('invoice.canceled', "
            "'zarvo:ranvo/invoice/a', '{\"invoiceURN\":\"zarvo:ranvo/invoice/a\",\"entryURNs\":"
            "[\"zarvo:tavo/timeentry/e1\"]}', 'ranvo', '2025-03-05 10:00:00.000')");
  ASSERT_TRUE(zarvo_graph::change_bus::ChangeBus(container()).post());
  EXPECT_TRUE(tavo_testing::wait_until([&] { return invoice_of_e1() == "-"; }));
}

TEST_F(DrainTest, AnUnavailableCoreStoreMarksTheSyncFailingUntilTheBusBringsItBack) {
  std::filesystem::remove(container() / "core.sqlite");
  std::filesystem::create_directory(container() / "core.sqlite");
  sync::open_core_store_at_start(*sync);
  EXPECT_TRUE(sync->failing_since());
  std::filesystem::remove(container() / "core.sqlite");
  ASSERT_TRUE(zarvo_graph::core_store::CoreStore::open(container()));
  issue_invoice();
  ASSERT_TRUE(zarvo_graph::change_bus::ChangeBus(container()).post());
  EXPECT_TRUE(tavo_testing::wait_until([&] { return invoice_of_e1() == "zarvo:ranvo/invoice/a"; }));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return !sync->failing_since(); }));
}

TEST_F(DrainTest, TheDrainTheUserAsksForReconcilesAGapFromTheGraph) {
  core_exec("INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES ('org-pruned', 'Pruned', "
            "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
  core_exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('minSeq', '50')");
  EXPECT_EQ(sync::drain(*sync), 0u);
  EXPECT_EQ(local_text("SELECT name FROM client WHERE id = 'org-pruned'"), "Pruned");
  EXPECT_EQ(cursor(), "50");
  EXPECT_FALSE(sync->failing_since());
}

TEST_F(DrainTest, AFailedEventIsRetriedWithADrainAfterTheRetryWaitInsteadOfWaitingForTheNextChange) {
  exec("CREATE TRIGGER refuse_entry_updates BEFORE UPDATE ON time_entry BEGIN SELECT RAISE(ABORT, 'busy'); END");
  issue_invoice();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(sync::drain(*sync), 0u);
  EXPECT_TRUE(sync->failing_since());
  const auto due = sync->next_cycle_due();
  ASSERT_TRUE(due);
  EXPECT_GE(*due - before, sync::SuiteSync::kFirstRetry);
  EXPECT_EQ(sync->next_retry_wait(), 2 * sync::SuiteSync::kFirstRetry);
  EXPECT_EQ(invoice_of_e1(), "-");

  exec("DROP TRIGGER refuse_entry_updates");
  EXPECT_EQ(sync::drain(*sync), 1u);
  EXPECT_EQ(invoice_of_e1(), "zarvo:ranvo/invoice/a");
  EXPECT_EQ(sync->next_retry_wait(), sync::SuiteSync::kFirstRetry);
}

}  // namespace
}  // namespace tavo_zarvo::testing
