#pragma once
// The one dispatcher of the suite events this application follows: invoices lock and unlock
// entries, meetings become or move entries, catalog changes and engagement updates re-link
// clients and projects. Every other event passes.
//
// Threads: the drain's, under the sync lock.

#include "tavo_core/result.hpp"
#include "zarvo_graph/event_record.hpp"

namespace zarvo_graph::core_store {
class CoreStore;
}

namespace tavo_zarvo::sync {

class SuiteSync;
class SyncError;

// Whether dispatch_event does anything with the event; the others pass untouched.
bool dispatches(const zarvo_graph::EventRecord& event);
tavo_core::Result<void, SyncError> dispatch_event(SuiteSync& sync, const zarvo_graph::EventRecord& event,
                                                  zarvo_graph::core_store::CoreStore& core);

}  // namespace tavo_zarvo::sync
