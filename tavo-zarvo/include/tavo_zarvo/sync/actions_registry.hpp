#pragma once
// This application's six suite actions in the suite's action registry, rewritten with the
// current definitions at every activation of the suite sync.
//
// Threads: the caller's (the activation's).

#include "tavo_core/instant.hpp"

namespace zarvo_graph::core_store {
class CoreStore;
}

namespace tavo_zarvo::sync::actions_registry {

// Upserts the six rows stamped with the time, in one core write; a failure is logged only,
// and other rows stay as they are.
void register_actions(zarvo_graph::core_store::CoreStore& core, const tavo_core::Instant& now);

}  // namespace tavo_zarvo::sync::actions_registry
