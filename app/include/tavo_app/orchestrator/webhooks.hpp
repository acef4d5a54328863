#pragma once
// The fan-out of a store write's change records to the webhook service, after the commit and
// before the snapshot request.

#include <vector>

#include "tavo_storage/records.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator {

// Each record, in order, as its own copy to the webhook service; nothing in the probe build.
// Never fails and never waits for a delivery.
void dispatch_webhooks(const state::AppState& state, const std::vector<tavo_storage::ChangeRecord>& changes);

}  // namespace tavo_app::orchestrator
