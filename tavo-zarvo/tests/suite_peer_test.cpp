// The running sync beside a second process that acts as the invoicing, meetings and contacts
// applications (test-support/programs/suite_peer.py): it writes the suite store with plain SQL
// under the store's lock files and announces each change on the change bus, prunes the event
// log and holds the catalog lock, as those applications do.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "sync_fixture.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_zarvo/sync/drain.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInvoiceA = "zarvo:ranvo/invoice/a";
constexpr const char* kInvoiceB = "zarvo:ranvo/invoice/b";

std::string entry_urns(const std::vector<std::string>& ids) {
  std::string text = "[";
  for (const auto& id : ids) text += (text.size() > 1 ? ",\"" : "\"") + id + "\"";
  return text + "]";
}
std::string invoice_payload(const std::string& invoice, const std::vector<std::string>& urns) {
  return "{\"invoiceURN\":\"" + invoice + "\",\"entryURNs\":" + entry_urns(urns) + "}";
}

class SuitePeerTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    add_acme_site();
    add_invoice_entries(kInvoiceB);
  }
  void TearDown() override {
    if (sync) sync::stop(*sync);
  }

  void start_sync() {
    sync = sync::start(container(), local, pricing);
    sync::open_core_store_at_start(*sync);
    ASSERT_FALSE(sync->failing_since());
  }

  // One run of the peer; its standard output, trimmed.
  std::string peer(std::vector<std::string> args) {
    std::vector<std::string> argv{"python3", std::string(TAVO_TEST_PROGRAMS_DIR) + "/suite_peer.py"};
    args.insert(args.begin() + 1, container().string());
    argv.insert(argv.end(), args.begin(), args.end());
    tavo_core::child_process::Options options;
    options.capture_errors = true;
    options.time_limit = 60s;
    auto ran = tavo_core::child_process::run(argv, options);
    EXPECT_TRUE(ran && ran->exit_code == 0) << args[0] << ": " << (ran ? ran->errors : ran.error().message());
    if (!ran) return {};
    auto out = ran->output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::string peer_event(const std::string& app, const std::string& type, const std::string& urn,
                         const std::string& payload) {
    return peer({"event", app, type, urn, payload});
  }

  // Whether another process holds the lock file now.
  bool lock_held(const std::string& name) const {
    const int fd = ::open((container() / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }

  std::string entries() {
    return local_text("SELECT group_concat(id || '|' || ifnull(zg_invoice_ref, '-') || '|' || "
                      "ifnull(frozen_earnings, '-'), ';') FROM (SELECT * FROM time_entry WHERE id LIKE 'e%' ORDER BY id)");
  }
  // The last event the sync has handled, from its cursor file.
  std::int64_t cursor() const {
    std::ifstream in(container() / "cursors" / "zarvo.lastSeenSeq.tavo");
    std::int64_t seq = -1;
    in >> seq;
    return seq;
  }
  std::string invoice_of(const std::string& id) {
    return local_text("SELECT ifnull(zg_invoice_ref, '-') FROM time_entry WHERE id = '" + id + "'");
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

TEST_F(SuitePeerTest, TheInvoicingApplicationsInvoiceLocksItsEntriesAndItsCancelUnlocksOnlyThose) {
  start_sync();
  // The invoicing application runs meanwhile, as the suite sees it.
  auto running = std::async(std::launch::async, [&] { return peer({"present", "ranvo", "3"}); });
  ASSERT_TRUE(tavo_testing::wait_until(
      [&] { return zarvo_graph::app_registry::AppRegistry(container()).is_alive(zarvo_graph::SuiteApp::Ranvo); }));
  peer_event("ranvo", "invoice.issued", kInvoiceA,
             invoice_payload(kInvoiceA, {"zarvo:tavo/timeentry/e1", "zarvo:tavo/timeentry/e1",
                                         "zarvo:tavo/timeentry/e2", "zarvo:pelu/meeting/m1"}));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return invoice_of("e2") == kInvoiceA; }));
  EXPECT_EQ(entries(), "e1|zarvo:ranvo/invoice/a|120.0;e2|zarvo:ranvo/invoice/a|0.0;e3|zarvo:ranvo/invoice/b|99.5");
  auto edited = store().update_entry("e1", {}, false, tavo_testing::utc(2025, 3, 5, 10, 0));
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().message(), "Invoiced — read-only");

  // Cancelling A while it lists e3, which B holds: e3 stays B's.
  peer_event("ranvo", "invoice.canceled", kInvoiceA,
             invoice_payload(kInvoiceA, {"zarvo:tavo/timeentry/e1", "zarvo:tavo/timeentry/e2",
                                         "zarvo:tavo/timeentry/e3"}));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return invoice_of("e2") == "-"; }));
  EXPECT_EQ(entries(), "e1|-|-;e2|-|-;e3|zarvo:ranvo/invoice/b|99.5");
  EXPECT_FALSE(sync->failing_since());
  EXPECT_EQ(running.get(), "present");
  EXPECT_FALSE(zarvo_graph::app_registry::AppRegistry(container()).is_alive(zarvo_graph::SuiteApp::Ranvo));
}

TEST_F(SuitePeerTest, TheMeetingsApplicationsMeetingBooksOneEntryAndAnAssignmentMovesIt) {
  ASSERT_TRUE(zarvo_graph::projection::ProjectionStore::open(container(), zarvo_graph::SuiteApp::Pelu));
  start_sync();
  peer({"node", "pelu", "zarvo:pelu/meeting/m1", "meeting", "Weekly",
        "{\"title\":\"Weekly\",\"start\":\"2025-03-04T10:00:00Z\",\"end\":\"2025-03-04T10:45:00Z\"}"});
  const std::string completed = "{\"title\":\"Weekly\",\"start\":\"2025-03-04T10:00:00Z\",\"end\":\"2025-03-04T10:45:00Z\"}";
  peer_event("pelu", "meeting.completed", "zarvo:pelu/meeting/m1", completed);
  const auto booked = [&] { return local_text("SELECT count(*) FROM time_entry WHERE id = 'pelu-m1'") == "1"; };
  ASSERT_TRUE(tavo_testing::wait_until(booked));
  const auto seq = peer_event("pelu", "meeting.completed", "zarvo:pelu/meeting/m1", completed);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return cursor() >= std::stoll(seq); }));
  EXPECT_EQ(local_text("SELECT group_concat(id || '|' || entry_description || '|' || duration, ';') FROM time_entry "
                       "WHERE id LIKE 'pelu-%'"),
            "pelu-m1|Weekly|45");
  EXPECT_EQ(core_text("SELECT group_concat(fromUrn || '>' || toUrn, ';') FROM edges WHERE type = 'tracked_as'"),
            "zarvo:tavo/timeentry/pelu-m1>zarvo:pelu/meeting/m1");

  // Assigned to an engagement of the contacts application that has no project yet: the project
  // is made from it and the entry moves there.
  peer({"engagement", "eng-new", "-", "Neu", "contact-1"});
  peer_event("pelu", "meeting.assigned", "zarvo:pelu/meeting/m1", "{\"engagementId\":\"eng-new\"}");
  ASSERT_TRUE(tavo_testing::wait_until(
      [&] { return local_text("SELECT ifnull(project_id, '-') FROM time_entry WHERE id = 'pelu-m1'") == "eng-new"; }));
  EXPECT_EQ(local_text("SELECT name || '|' || zg_engagement_id FROM project WHERE id = 'eng-new'"), "Neu|eng-new");
}

TEST_F(SuitePeerTest, AnOrganisationTheContactsApplicationArchivesDeactivatesItsClientForGood) {
  start_sync();
  ASSERT_EQ(core_text("SELECT name FROM organizations WHERE id = 'acme'"), "Acme");
  peer({"catalog-state", "zarvo:core/org/acme", "archived"});
  ASSERT_TRUE(tavo_testing::wait_until([&] { return local_text("SELECT is_active FROM client WHERE id = 'acme'") == "0"; }));
  // Un-archived in the suite: only a restore in Tavo brings the client back.
  peer({"catalog-state", "zarvo:core/org/acme", "active"});
  const auto event = core_int("SELECT max(seq) FROM event_log");
  ASSERT_TRUE(tavo_testing::wait_until([&] { return cursor() >= event; }));
  EXPECT_EQ(local_text("SELECT is_active FROM client WHERE id = 'acme'"), "0");
}

TEST_F(SuitePeerTest, AnEventLogPrunedWhileTavoWasStoppedBringsThePrunedOrganisationFromTheGraph) {
  start_sync();
  sync::stop(*sync);
  sync.reset();
  peer({"organization", "org-pruned", "Pruned", "pruned.example", "-", "-"});
  const auto seq = peer_event("core", "catalog.changed", "zarvo:core/org/org-pruned", "{}");
  peer({"prune", seq});
  ASSERT_EQ(core_int("SELECT count(*) FROM event_log WHERE seq <= " + seq), 0);

  tavo_core::log::Capture log;
  start_sync();
  EXPECT_EQ(local_text("SELECT name || '|' || is_active FROM client WHERE id = 'org-pruned'"), "Pruned|1");
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "tavo_zarvo::sync", "event log gap"));
}

TEST_F(SuitePeerTest, AnEventTheRulesRefuseIsPassedWithAnErrorLineAndTheInvoiceBehindItApplies) {
  start_sync();
  tavo_core::log::Capture log;
  // The store refuses to change Acme, so the catalog change that archives it cannot be applied.
  exec("CREATE TRIGGER keep_clients BEFORE UPDATE ON client BEGIN SELECT RAISE(ABORT, 'client kept'); END");
  peer({"catalog-state", "zarvo:core/org/acme", "archived"});
  const auto refused = std::to_string(core_int("SELECT max(seq) FROM event_log WHERE type = 'catalog.changed'"));
  peer_event("ranvo", "invoice.issued", kInvoiceA, invoice_payload(kInvoiceA, {"zarvo:tavo/timeentry/e1"}));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return invoice_of("e1") == kInvoiceA; }));
  EXPECT_EQ(local_text("SELECT is_active FROM client WHERE id = 'acme'"), "1");
  EXPECT_TRUE(log.contains(tavo_core::log::Level::error, "zarvo_graph::event_consumer",
                           "event " + refused + " (catalog.changed) refused and passed"));
}

TEST_F(SuitePeerTest, AnInvoiceWaitsWhileTheCatalogLockIsHeldAndIsDrainedAgainOnceTheWaitRanOut) {
  start_sync();
  // Held for longer than a store write waits (10 s): the event fails as busy, nothing of it is
  // written, and the sync says so until a drain after the release applies it.
  auto holder = std::async(std::launch::async, [&] { return peer({"hold", "catalog.oslock", "12"}); });
  ASSERT_TRUE(tavo_testing::wait_until([&] { return lock_held("catalog.oslock"); }));
  peer_event("ranvo", "invoice.issued", kInvoiceA, invoice_payload(kInvoiceA, {"zarvo:tavo/timeentry/e1"}));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return sync->failing_since().has_value(); }, 20s));
  EXPECT_EQ(invoice_of("e1"), "-");
  EXPECT_EQ(holder.get(), "held");
  EXPECT_EQ(sync::drain(*sync), 1u);
  EXPECT_EQ(invoice_of("e1"), kInvoiceA);
  EXPECT_FALSE(sync->failing_since());

  // Held briefly: the invoice waits for the release and then applies.
  auto brief = std::async(std::launch::async, [&] { return peer({"hold", "catalog.oslock", "2"}); });
  ASSERT_TRUE(tavo_testing::wait_until([&] { return lock_held("catalog.oslock"); }));
  peer_event("ranvo", "invoice.issued", kInvoiceB, invoice_payload(kInvoiceB, {"zarvo:tavo/timeentry/e2"}));
  EXPECT_EQ(invoice_of("e2"), "-");
  EXPECT_EQ(brief.get(), "held");
  ASSERT_TRUE(tavo_testing::wait_until([&] { return invoice_of("e2") == kInvoiceB; }));
  EXPECT_FALSE(sync->failing_since());
}

}  // namespace
}  // namespace tavo_zarvo::testing
