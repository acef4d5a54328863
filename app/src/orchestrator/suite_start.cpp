#include "tavo_app/orchestrator/suite_start.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/orchestrator/store_sync_adapter.hpp"
#include "tavo_app/orchestrator/suite_action_handler.hpp"
#include "tavo_app/orchestrator/suite_pricing.hpp"
#include "tavo_app/process/heap.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/invoiced_entries.hpp"
#include "tavo_app/services/sentence_intents.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/change_bus_link.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/suite_catalog_registrar.hpp"
#include "tavo_zarvo/meeting_proposals.hpp"
#include "tavo_zarvo/node_title.hpp"
#include "tavo_zarvo/sync/catalog.hpp"
#include "tavo_zarvo/sync/drain.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "tavo_zarvo/worker/worker.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app::orchestrator {

namespace {

using tavo_zarvo::sync::SuiteSync;

ipc::DeleteOutcome delete_outcome(zarvo_graph::catalog::CatalogItemState state) {
  return state == zarvo_graph::catalog::CatalogItemState::Deleted ? ipc::DeleteOutcome::deleted
                                                                   : ipc::DeleteOutcome::archived;
}

// The catalog commands' retirements, through the sync's lock and its sweep.
class SyncCatalog final : public services::SuiteCatalogSync {
 public:
  explicit SyncCatalog(std::shared_ptr<SuiteSync> sync) : sync_(std::move(sync)) {}
  tavo_core::Result<ipc::DeleteOutcome, std::string> retire_client_organization(std::string_view client_id) override {
    auto retired = tavo_zarvo::sync::catalog::retire_client_organization(*sync_, std::string(client_id));
    if (!retired) return tavo_core::err(std::move(retired).error());
    return delete_outcome(*retired);
  }
  tavo_core::Result<ipc::DeleteOutcome, std::string> retire_project_engagement(std::string_view project_id) override {
    auto retired = tavo_zarvo::sync::catalog::retire_project_engagement(*sync_, std::string(project_id));
    if (!retired) return tavo_core::err(std::move(retired).error());
    return delete_outcome(*retired);
  }

 private:
  std::shared_ptr<SuiteSync> sync_;
};

// The entries' suite side: invoice titles looked up once per run, edges and removals through
// the sync.
class SyncEntries final : public services::suite::SuiteEntrySync {
 public:
  explicit SyncEntries(std::shared_ptr<SuiteSync> sync) : sync_(std::move(sync)) {}
  std::optional<std::string> invoice_title_for_ref(std::string_view invoice_ref) const override {
    return tavo_zarvo::node_title(titles_, sync_->container(), std::string(invoice_ref));
  }
  // The sync logs its own failures; the command's write stands either way.
  tavo_core::Result<void, std::string> align_for_edges(std::string_view entry_id,
                                                       const std::optional<std::string>& engagement_ref) const override {
    sync_->align_for_edges(std::string(entry_id), engagement_ref);
    return {};
  }
  void remove_entries_and_reuplift(const std::vector<std::string>& entry_ids) const override {
    if (!entry_ids.empty()) sync_->remove_time_entry_nodes(entry_ids);
    tavo_zarvo::sync::ChangeBatch everything;
    everything.full = true;
    sync_->enqueue_changes(std::move(everything));
  }

 private:
  std::shared_ptr<SuiteSync> sync_;
  mutable tavo_zarvo::SuiteTitleCache titles_;
};

// The drain the user asks for, the same drain the change bus runs.
class SyncDrain final : public services::SuiteSyncDrain {
 public:
  explicit SyncDrain(std::shared_ptr<SuiteSync> sync) : sync_(std::move(sync)) {}
  bool drain_now() override {
    tavo_zarvo::sync::drain(*sync_);
    const auto lock = sync_->hold_sync_lock();
    return !sync_->failing_since();
  }

 private:
  std::shared_ptr<SuiteSync> sync_;
};

// The palette's own actions, run in-process by the queue's runner on the worker's handler.
class OwnActions final : public services::SuiteOwnActions {
 public:
  explicit OwnActions(std::shared_ptr<const tavo_zarvo::worker::SuiteActionHandler> handler)
      : handler_(std::move(handler)) {}
  tavo_core::Result<std::string, std::string> run_action(std::string_view action_id,
                                                         std::string_view params_json) override {
    auto answer = tavo_zarvo::worker::run_action(*handler_, action_id, params_json);
    if (!answer) return tavo_core::err(answer.error().message());
    return std::move(answer).value();
  }

 private:
  std::shared_ptr<const tavo_zarvo::worker::SuiteActionHandler> handler_;
};

class MeetingProposals final : public services::suite::MeetingMatcher {
 public:
  std::vector<services::suite::MeetingMatch> meeting_proposals(
      const std::optional<std::filesystem::path>& container, const std::vector<tavo_core::Client>& clients,
      const std::vector<tavo_core::Project>& projects, const std::vector<tavo_core::TimeEntry>& entries,
      const std::vector<tavo_core::TimeEntry>& to_match) const override {
    std::vector<services::suite::MeetingMatch> matches;
    for (auto& proposal :
         tavo_zarvo::meeting_proposals::propose_projects(container, clients, projects, entries, to_match)) {
      matches.push_back({std::move(proposal.entry_id), std::move(proposal.project_id), proposal.source});
    }
    return matches;
  }
};

// The activation and then the worker's first pass, which claims and runs actions: never on the
// start thread, since the first copy of a long history into the suite store takes seconds. A
// state without a runtime (a test's) runs both at once.
void activate_in_background(const state::AppState& state, std::shared_ptr<SuiteSync> sync,
                            std::shared_ptr<tavo_zarvo::worker::ActionWorkerHandle> worker) {
  auto activation = [sync = std::move(sync), worker = std::move(worker)] {
    const auto began = std::chrono::steady_clock::now();
    tavo_zarvo::sync::open_core_store_at_start(*sync);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    if (sync->stopping()) return;
    tavo_core::log::info(kStartLogTarget, "zarvo sync started ({} ms)", took.count());
    worker->subscribe();
  };
  if (auto runtime = state.host().runtime.lock()) {
    runtime->spawn_blocking_then(
        [activation = std::move(activation)] {
          activation();
          // A first copy can outlast the start-up's own hand-back; what it read goes back too.
          process::heap::give_back_freed_memory();
        },
        [](const auto&) {});
    return;
  }
  activation();
}

}  // namespace

void start_suite_services(const std::shared_ptr<state::AppState>& state, bool presence,
                          const SuiteConsentHook& consent) {
  if (!presence) {
    tavo_core::log::warn(kStartLogTarget, "zarvo sync not started: no presence (container unavailable)");
    return;
  }
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) {
    tavo_core::log::warn(kStartLogTarget, "zarvo container unavailable: {}", container.error().message());
    return;
  }
  tavo_storage::SuiteCatalogRegistrar registrar;
  if (auto attached = state->store().attach_suite_container(*container, registrar); !attached) {
    tavo_core::log::warn(kStartLogTarget, "catalog reference registration unavailable: {}",
                         attached.error().message());
    return;
  }
  const std::weak_ptr<const state::AppState> weak = state;
  auto local = std::make_shared<StoreSyncAdapter>(state->paths().store_file(), *container, state->store(), weak);
  auto sync = tavo_zarvo::sync::start(*container, std::move(local), suite_entry_pricing(state->services().billing));
  auto handler = std::make_shared<AppActionHandler>(weak);
  auto worker = tavo_zarvo::worker::start(*container, handler);
  if (consent) worker->worker().set_confirmation_hook(consent(weak));
  auto invoiced = state::ChangeBusContext::load(*container, services::data::suite_invoiced_entry_reader());
  auto subscription = std::make_shared<zarvo_graph::change_bus::Subscription>(
      state::connect_change_bus(std::move(invoiced), std::weak_ptr<state::AppState>(state)));

  services::SuiteServices suite{
      .container = *container,
      .default_container = zarvo_graph::core_store::is_default_container_dir(*container),
      .sync = std::make_shared<SyncCatalog>(sync),
      .entries = std::make_shared<SyncEntries>(sync),
      .own_actions = std::make_shared<OwnActions>(handler),
      .intents = services::suite_sentence_intents(),
      .drain = std::make_shared<SyncDrain>(sync),
      .uplift = sync,
      .worker = worker,
      .subscription = std::move(subscription),
  };
  if (!state->services().suite->set(std::move(suite))) return;

  activate_in_background(*state, std::move(sync), std::move(worker));
}

std::shared_ptr<const services::suite::MeetingMatcher> suite_meeting_matcher() {
  return std::make_shared<MeetingProposals>();
}

void stop_suite_services(const services::SuiteServices& suite) {
  using teardown::timed_step;
  // No snapshot request after this; the handler may be running and is waited for.
  if (suite.subscription) *suite.subscription = zarvo_graph::change_bus::Subscription();
  if (suite.uplift) timed_step("zarvo sync", [&] { tavo_zarvo::sync::stop(*suite.uplift); });
  if (suite.worker) timed_step("zarvo action worker", [&] { suite.worker->stop(); });
}

}  // namespace tavo_app::orchestrator
