#include "tavo_zarvo/sync/drain.hpp"

#include <chrono>
#include <utility>

#include "tavo_core/log.hpp"
#include "tavo_zarvo/sync/actions_registry.hpp"
#include "tavo_zarvo/sync/dispatch.hpp"
#include "tavo_zarvo/sync/reconcile.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace tavo_zarvo::sync {
namespace {

namespace core_store = zarvo_graph::core_store;
namespace event_consumer = zarvo_graph::event_consumer;
using namespace std::chrono_literals;

constexpr std::string_view kSyncLogTarget = "tavo_zarvo::sync";

// One event under the sync lock. A refusal of the rules is passed by the consumer; any other
// failure marks the sync failing and holds the event for the next drain.
tavo_core::Result<void, event_consumer::EventFailure> handle_event(SuiteSync& sync, core_store::CoreStore& core,
                                                                   const zarvo_graph::EventRecord& event) {
  auto done = [&] {
    auto lock = sync.hold_sync_lock();
    return dispatch_event(sync, event, core);
  }();
  if (done) {
    sync.clear_failure();
    sync.reset_retry_wait();
    return tavo_core::ok;
  }
  if (!done.error().refused()) {
    tavo_core::log::warn(kSyncLogTarget, "zarvo sync: event failed, retried next drain: {} (seq {}, kind {})",
                         done.error().message(), event.seq, event.type);
    sync.mark_failure();
    sync.schedule_retry(true);
  }
  return tavo_core::err(event_consumer::EventFailure{done.error().message(), done.error().refused()});
}

void reconcile_after_gap(SuiteSync& sync) {
  tavo_core::log::warn(kSyncLogTarget, "zarvo sync: event log gap — reconciling from the graph");
  reconcile_from_graph(sync);
}

// The drain the change bus runs; it keeps the sync only weakly.
void drain_on_change(const std::weak_ptr<SuiteSync>& weak, core_store::CoreStore& core) {
  auto sync = weak.lock();
  if (!sync || sync->stopping()) return;
  sync->event_consumer().drain(
      core, [&](const zarvo_graph::EventRecord& event) { return handle_event(*sync, core, event); },
      [&] { reconcile_after_gap(*sync); });
}

void retry_start(const std::weak_ptr<SuiteSync>& weak) {
  auto sync = weak.lock();
  if (!sync || sync->stopping()) return;
  auto core = core_store::CoreStore::open(sync->container());
  if (!core) {
    tavo_core::log::warn(kSyncLogTarget, "zarvo sync: CoreStore still unavailable, start retried later: {}",
                         core.error().message());
    return;
  }
  sync->clear_failure();
  activate(*sync, std::make_shared<core_store::CoreStore>(std::move(*core)));
}

}  // namespace

void activate(SuiteSync& sync, std::shared_ptr<core_store::CoreStore> core) {
  actions_registry::register_actions(*core, tavo_core::Instant::now());
  sync.full_uplift();
  // A shutdown during a long first copy ends the activation there.
  if (sync.stopping()) return;
  auto subscription = sync.change_bus().subscribe(
      100ms, 200ms, 300'000ms, [weak = sync.weak_from_this(), core] { drain_on_change(weak, *core); });
  drain_on_change(sync.weak_from_this(), *core);
  sync.install_subscription(std::move(subscription));
  if (!sync.stopping()) reconcile_from_graph(sync);
}

void open_core_store_at_start(SuiteSync& sync) {
  sync.resume();
  auto core = core_store::CoreStore::open(sync.container());
  if (core) return activate(sync, std::make_shared<core_store::CoreStore>(std::move(*core)));
  tavo_core::log::warn(kSyncLogTarget, "zarvo sync: CoreStore unavailable at start, retrying on the next change: {}",
                       core.error().message());
  sync.mark_failure();
  sync.full_uplift();
  sync.install_subscription(
      sync.change_bus().subscribe(100ms, 200ms, 300'000ms, [weak = sync.weak_from_this()] { retry_start(weak); }));
}

std::uint64_t drain(SuiteSync& sync) {
  auto core = core_store::CoreStore::open(sync.container());
  if (!core) {
    tavo_core::log::warn(kSyncLogTarget, "zarvo sync: CoreStore unavailable, drain skipped: {}", core.error().message());
    sync.mark_failure();
    sync.schedule_retry(true);
    return 0;
  }
  bool failed = false;
  auto counted = sync.event_consumer().drain_counted(
      *core,
      [&](const zarvo_graph::EventRecord& event) {
        auto done = handle_event(sync, *core, event);
        failed = failed || (!done && !done.error().refused);
        return done;
      },
      [&] { reconcile_after_gap(sync); });
  // A stopped drain still handled the events before the failure: they count.
  if (counted.failure) {
    tavo_core::log::warn(kSyncLogTarget, "zarvo sync: drain stopped, failed event retried next drain: {}",
                         *counted.failure);
    sync.mark_failure();
    return counted.handled;
  }
  if (!failed) sync.clear_failure();
  return counted.handled;
}

}  // namespace tavo_zarvo::sync
