#pragma once
// Following the suite event log, and the start of the sync around it: activation once the core
// store opens (the action registration, a full uplift, the event consumer with its change-bus
// subscription, the reconcile from the graph), the retry while it does not, and the drain the
// user asks for.
//
// Threads: open_core_store_at_start on a worker thread the start hands it to (a first copy of a
// long history takes seconds), never on the GTK main thread; drain on a command thread; the
// event-driven drains on the subscription's watcher thread. A stop during the activation ends it
// at the next entry.

#include <cstdint>
#include <memory>

namespace zarvo_graph::core_store {
class CoreStore;
}

namespace tavo_zarvo::sync {

class SuiteSync;

// Opens the core store and activates, or (logged, marked failing) publishes what it can and
// retries on every change-bus change and every 300 s until the store opens.
void open_core_store_at_start(SuiteSync& sync);
// Activation with the store just opened; the event consumer keeps it.
void activate(SuiteSync& sync, std::shared_ptr<zarvo_graph::core_store::CoreStore> core);
// One drain to the end of the log; the events handled. A failure marks the sync failing; a
// successful run clears that. A gap reconciles from the graph as the event-driven drain does.
std::uint64_t drain(SuiteSync& sync);

}  // namespace tavo_zarvo::sync
