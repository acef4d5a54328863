// The suite services as the service start sets them up over a real suite container and a
// real store: the slot's handles, the activation, a queued action run by the worker, a client
// retired through the catalog, the drain on request and the two shutdown steps; and the
// application's action handler over the state.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/shutdown.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/orchestrator/suite_action_handler.hpp"
#include "tavo_app/orchestrator/suite_start.hpp"
#include "tavo_app/services/invoiced_entries.hpp"
#include "tavo_app/services/suite_link.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "tavo_zarvo/worker/worker.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::testing {
namespace {

using tavo_zarvo::worker::SuiteActionError;

std::string handler_failure_text(const tavo_core::Result<std::string, SuiteActionError>& result) {
  return result ? "ok" : result.error().message();
}
std::string handler_failure_text(const tavo_core::Result<void, SuiteActionError>& result) {
  return result ? "ok" : result.error().message();
}

tavo_storage::ClientInput client_input_named(std::string name) {
  tavo_storage::ClientInput input;
  input.name = std::move(name);
  return input;
}

class SuiteStartTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    container_env.emplace("ZARVO_CONTAINER_DIR", container().string());
  }
  void TearDown() override {
    if (const auto suite = state->suite()) orchestrator::stop_suite_services(*suite);
  }

  std::filesystem::path container() const { return dir.path() / "suite"; }
  std::string core_text(const std::string& sql) {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "core.sqlite");
    if (!db) return "<no core>";
    auto text = db->query_text(sql);
    return text && *text ? **text : "<null>";
  }
  std::int64_t core_int(const std::string& sql) {
    auto db = zarvo_graph::sqlite::Connection::open(container() / "core.sqlite");
    if (!db) return -1;
    auto count = db->query_int64(sql);
    return count && *count ? **count : -1;
  }

  std::optional<ScopedEnv> container_env;
};

TEST_F(SuiteStartTest, WithThePresenceTheSuiteServicesStartActivateAndStopInTheShutdown) {
  const auto site = add_project("Site", "Acme");
  tavo_core::log::Capture log;
  orchestrator::start_services(state, true);
  const auto suite = state->suite();
  ASSERT_TRUE(suite);
  EXPECT_EQ(suite->container, container());
  EXPECT_TRUE(suite->sync && suite->entries && suite->own_actions && suite->drain && suite->uplift && suite->worker);
  EXPECT_GE(line_of(log, "zarvo sync started ("), 0);
  EXPECT_EQ(line_of(log, "zarvo sync not started"), -1);
  // The activation registered the six actions and published the client; the internal one
  // stays out of the suite.
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM action_registry WHERE app = 'tavo'"), 6);
  EXPECT_EQ(core_text("SELECT name FROM organizations WHERE id = lower('" + client_of(site) + "')"), "Acme");
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM organizations"), 1);
  // Store writes reach the sync through the listener the start registered.
  ASSERT_TRUE(store().update_client(client_of(site), client_input_named("Acme GmbH"), clock->utc_now()));
  EXPECT_TRUE(tavo_testing::wait_until([&] {
    return core_text("SELECT name FROM organizations WHERE id = lower('" + client_of(site) + "')") == "Acme GmbH";
  }));
  EXPECT_TRUE(suite->drain->drain_now());

  tavo_core::log::Capture shutdown_log;
  orchestrator::shutdown(*state);
  const int first = line_of(shutdown_log, "shutdown: heartbeat (first)");
  const int sync = line_of(shutdown_log, "shutdown: zarvo sync");
  const int worker = line_of(shutdown_log, "shutdown: zarvo action worker");
  EXPECT_GT(sync, first);
  EXPECT_GT(worker, sync);
  EXPECT_TRUE(suite->uplift->stopping());
}

// The first copy of a long history into the suite store takes seconds: the start hands the
// activation to the runtime and goes on, here while another application holds the catalog
// lock that the activation's first sweep waits for.
TEST_F(SuiteStartTest, TheStartDoesNotWaitForTheActivation) {
  const auto site = add_project("Site", "Acme");
  runtime = std::make_shared<runtime::Runtime>();
  state = load();
  auto held = zarvo_graph::migration_lock::try_lock_file(container() / "catalog.oslock");
  ASSERT_EQ(held.kind, zarvo_graph::migration_lock::LockAttempt::Kind::Acquired);
  tavo_core::log::Capture log;
  orchestrator::start_services(state, true);
  ASSERT_TRUE(state->suite());
  EXPECT_EQ(line_of(log, "zarvo sync started ("), -1);
  held.lock.release();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return line_of(log, "zarvo sync started (") >= 0; }));
  EXPECT_EQ(core_text("SELECT name FROM organizations WHERE id = lower('" + client_of(site) + "')"), "Acme");
}

// What the invoicing application writes for a draft invoice that covers an entry.
void add_draft_cover(const std::filesystem::path& container, const std::string& invoice, const std::string& entry) {
  auto core = zarvo_graph::sqlite::Connection::open(container / "core.sqlite");
  ASSERT_TRUE(core);
  ASSERT_TRUE(core->exec("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES ('" + invoice +
                         "-" + entry + "', 'zarvo:ranvo/invoice/" + invoice + "', 'zarvo:tavo/timeentry/" + entry +
                         "', 'draft_covers', 'ranvo', '2025-03-05T09:00:00.000Z')"));
}

TEST_F(SuiteStartTest, ADraftInvoiceOfTheInvoicingApplicationAsksForASnapshotWithChangedData) {
  orchestrator::start_services(state, true);
  const auto suite = state->suite();
  ASSERT_TRUE(suite && suite->subscription);
  EXPECT_TRUE(suite->subscription->is_watching());
  const auto revision = [&] {
    const auto emitted = app->emitted();
    return emitted.empty() ? std::uint64_t{0} : emitted.back().payload.at("dataRevision").get<std::uint64_t>();
  };
  // A plain request gives the revision before the invoicing application's change.
  state->request_snapshot(false);
  ASSERT_TRUE(tavo_testing::wait_until([&] { return !app->emitted().empty(); }));
  const auto before = revision();
  add_draft_cover(container(), "a", "e1");
  ASSERT_TRUE(zarvo_graph::change_bus::ChangeBus(container()).post());
  EXPECT_TRUE(tavo_testing::wait_until([&] { return revision() > before; })) << before;

  // The shutdown releases the watch before the sync stops.
  orchestrator::stop_suite_services(*suite);
  EXPECT_FALSE(suite->subscription->is_watching());
}

TEST_F(SuiteStartTest, TheInvoicedEntriesAreTheDraftCoversOfTheInvoicingApplicationByEntryId) {
  const auto reader = services::data::suite_invoiced_entry_reader();
  auto none = reader->load_invoiced_entry_ids(container());
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(zarvo_graph::core_store::CoreStore::open(container()));
  add_draft_cover(container(), "b", "e2");
  add_draft_cover(container(), "a", "e1");
  auto read = reader->load_invoiced_entry_ids(container());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (std::vector<std::string>{"e1", "e2"}));

  const auto folder = dir.path() / "broken";
  std::filesystem::create_directories(folder / "core.sqlite");
  EXPECT_FALSE(reader->load_invoiced_entry_ids(folder));
}

TEST_F(SuiteStartTest, WithoutAContainerOrPresenceTheSlotStaysEmpty) {
  container_env.emplace("ZARVO_CONTAINER_DIR", (dir.path() / "core-is-a-file").string());
  tavo_core::log::Capture log;
  orchestrator::start_services(state, false);
  EXPECT_FALSE(state->suite());
  EXPECT_GE(line_of(log, "zarvo sync not started: no presence (container unavailable)"), 0);
}

TEST_F(SuiteStartTest, AQueuedQuickTrackRunsTheTimerAndTheAnswerIsStored) {
  add_project("Alpha", "Acme");
  add_project("Alphabet", "Acme");
  orchestrator::start_services(state, true);
  auto core = zarvo_graph::core_store::CoreStore::open(container());
  ASSERT_TRUE(core);
  auto ambiguous = core->queue_action("tavo.quickTrack", R"({"projectName":"alp"})");
  auto started = core->queue_action("tavo.quickTrack", R"({"projectName":"Alpha","description":"Konzept"})");
  ASSERT_TRUE(ambiguous && started);
  ASSERT_TRUE(zarvo_graph::change_bus::ChangeBus(container()).post());
  const auto outcome = [&](const std::string& id) {
    return core_text("SELECT state || ' ' || coalesce(resultJSON, errorText) FROM action_queue WHERE id = '" + id + "'");
  };
  ASSERT_TRUE(tavo_testing::wait_until([&] { return outcome(*started).starts_with("done"); })) << outcome(*started);
  EXPECT_EQ(running_count(), 1);
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE is_running = 1"), "Konzept");
  const std::string entry = query_text("SELECT id FROM time_entry WHERE is_running = 1");
  EXPECT_EQ(outcome(*started),
            R"(done {"dialog":"Timer für Alpha gestartet.","entryId":")" + entry + R"(","project":"Alpha"})");
  EXPECT_EQ(outcome(*ambiguous),
            "failed ambiguous project 'alp' — matches Alpha, Alphabet. Use a more specific name, or pass the "
            "project's id (list_projects) as projectId to tavo.quickTrack.");
}

TEST_F(SuiteStartTest, DeletingABareClientRetiresItsOrganisationAndTheRow) {
  const auto site = add_project("Site", "Acme");
  const auto client = client_of(site);
  ASSERT_TRUE(store().create_client(client_input_named("Bare"), clock->utc_now()));
  const auto bare = query_text("SELECT id FROM client WHERE name = 'Bare'");
  orchestrator::start_services(state, true);
  const auto suite = state->suite();
  ASSERT_TRUE(suite);
  auto outcome = suite->sync->retire_client_organization(bare);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, ipc::DeleteOutcome::deleted);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = '" + bare + "'"), 0);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM organizations WHERE id = lower('" + bare + "')"), 0);
  EXPECT_EQ(core_int("SELECT COUNT(*) FROM organizations WHERE id = lower('" + client + "')"), 1);
}

class ActionHandlerTest : public StateFixture {
 protected:
  orchestrator::AppActionHandler handler() { return orchestrator::AppActionHandler(state); }
};

TEST_F(ActionHandlerTest, StopTimerTrimsTheIdAndRefusesEntriesThatDoNotRun) {
  const auto site = add_project("Site");
  const auto a = add_running(site, plus_s(clock->utc_now(), -600));
  const auto b = add_running(site, plus_s(clock->utc_now(), -300));
  add_finished(site, plus_s(clock->utc_now(), -7200), plus_s(clock->utc_now(), -3600));
  const auto done = query_text("SELECT id FROM time_entry WHERE is_running = 0");
  EXPECT_EQ(handler_failure_text(handler().stop_timer("nobody")), "Dieser Zeiteintrag läuft nicht.");
  EXPECT_EQ(handler_failure_text(handler().stop_timer(done)), "Dieser Zeiteintrag läuft nicht.");
  EXPECT_EQ(handler_failure_text(handler().stop_timer("  " + a + " ")), "ok");
  EXPECT_EQ(running_count(), 1);
  add_running(site, plus_s(clock->utc_now(), -100));
  EXPECT_EQ(handler_failure_text(handler().stop_timer("   ")), "ok");
  EXPECT_EQ(running_count(), 0);
  EXPECT_TRUE(end_of(b));
}

TEST_F(ActionHandlerTest, TimerStartsNeedAnExistingProjectAndNamesFollowTheRunningEntries) {
  const auto site = add_project("Site");
  EXPECT_EQ(handler_failure_text(handler().start_timer("missing", "x")), "Projekt nicht gefunden.");
  EXPECT_EQ(running_count(), 0);
  auto started = handler().start_timer(site, "Konzept");
  ASSERT_TRUE(started) << started.error().message();
  clock->advance(std::chrono::seconds(5));
  auto parallel = handler().start_parallel_timer(site, "Parallel");
  ASSERT_TRUE(parallel) << parallel.error().message();
  EXPECT_EQ(running_count(), 2);
  exec("INSERT INTO time_entry (id, entry_description, start_time, is_running) VALUES ('loose', 'w', '" +
       tavo_core::format_db_timestamp(plus_s(clock->utc_now(), 10)) + "', 1)");
  auto names = handler().running_timer_project_names();
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::optional<std::string>>{std::nullopt, "Site", "Site"}));
}

TEST_F(ActionHandlerTest, CreatedProjectsHaveNoRateRoundingOrBudgetUnlessGiven) {
  const auto site = add_project("Site");
  auto created = handler().create_project({.hourly_rate = std::nullopt, .name = "Neu", .client_id = client_of(site)});
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(query_text("SELECT hourly_rate || ' ' || billable_default || ' ' || rounding_increment_minutes || ' ' || "
                       "coalesce(budget_type, '-') FROM project WHERE id = '" + *created + "'"),
            "0.0 1 0 -");
  EXPECT_NE(handler_failure_text(handler().create_project({.name = "Neu", .client_id = "nobody"})), "ok");
}

TEST_F(ActionHandlerTest, EditsOfInvoicedOrMissingEntriesAreRefused) {
  const auto site = add_project("Site");
  add_finished(site, plus_s(clock->utc_now(), -7200), plus_s(clock->utc_now(), -3600));
  const auto entry = query_text("SELECT id FROM time_entry");
  exec("UPDATE time_entry SET zg_invoice_ref = 'zarvo:ranvo/invoice/a' WHERE id = '" + entry + "'");
  EXPECT_EQ(handler_failure_text(handler().edit_entry({.entry_id = entry, .description = "neu"})),
            "Eintrag ist fakturiert und schreibgeschützt.");
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry"), "work");
  EXPECT_EQ(handler_failure_text(handler().edit_entry({.entry_id = "nobody", .description = "neu"})),
            "Zeiteintrag nicht gefunden.");
  exec("UPDATE time_entry SET zg_invoice_ref = NULL");
  EXPECT_EQ(handler_failure_text(handler().edit_entry({.entry_id = entry, .description = "neu"})), "ok");
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry"), "neu");
}

TEST_F(ActionHandlerTest, AddedEntriesTakeTheProjectsClientAndTheQuestionGoesToThePanel) {
  const auto site = add_project("Site");
  auto added = handler().add_entry({.project_id = site, .description = "Nachtrag", .notes = std::nullopt,
                                    .start = plus_s(clock->utc_now(), -7200), .end = plus_s(clock->utc_now(), -3600),
                                    .billable = std::nullopt});
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(query_text("SELECT client_id FROM time_entry WHERE id = '" + *added + "'"), client_of(site));
  EXPECT_EQ(handler_failure_text(handler().open_panel()), "ok");
  ASSERT_EQ(app->surface_->events.size(), 1u);
  EXPECT_EQ(app->surface_->events[0].kind, surface::PanelEvent::Kind::Ensure);
}

TEST_F(ActionHandlerTest, EveryOperationFailsOnceTheStateIsGone) {
  const auto site = add_project("Site");
  orchestrator::AppActionHandler gone(state);
  state.reset();
  const std::string closing = "Tavo is shutting down";
  EXPECT_EQ(gone.list_active_projects().error().message(), closing);
  EXPECT_EQ(gone.list_active_clients().error().message(), closing);
  EXPECT_EQ(gone.running_timer_project_names().error().message(), closing);
  EXPECT_EQ(handler_failure_text(gone.open_panel()), closing);
  EXPECT_EQ(handler_failure_text(gone.start_timer(site, "")), closing);
  EXPECT_EQ(handler_failure_text(gone.start_parallel_timer(site, "")), closing);
  EXPECT_EQ(handler_failure_text(gone.stop_timer("")), closing);
  EXPECT_EQ(handler_failure_text(gone.create_project({.name = "x", .client_id = "y"})), closing);
  EXPECT_EQ(handler_failure_text(gone.edit_entry({.entry_id = "e"})), closing);
  state = load();
}

}  // namespace
}  // namespace tavo_app::testing

namespace tavo_app::testing {
namespace {

TEST_F(ActionHandlerTest, TheMeetingMatcherProposesTheClientsProjectForAMeetingEntry) {
  const auto site = add_project("Site");
  exec("INSERT INTO time_entry (id, client_id, entry_description, start_time, end_time, duration, is_running) "
       "VALUES ('pelu-m1', '" + client_of(site) + "', 'Call', '2025-03-04 08:00:00.000', '2025-03-04 09:00:00.000', "
       "60, 0)");
  auto clients = store().list_clients();
  auto projects = store().list_projects();
  auto entries = store().list_entries();
  auto targets = store().unassigned_entries();
  ASSERT_TRUE(clients && projects && entries && targets);
  const auto matches =
      orchestrator::suite_meeting_matcher()->meeting_proposals(std::nullopt, *clients, *projects, *entries, *targets);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].entry_id, "pelu-m1");
  EXPECT_EQ(matches[0].project_id, site);
  EXPECT_EQ(matches[0].source, tavo_storage::ProposalSource::PeluClient);
}

}  // namespace
}  // namespace tavo_app::testing
