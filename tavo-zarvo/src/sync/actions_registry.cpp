#include "tavo_zarvo/sync/actions_registry.hpp"

#include "tavo_core/log.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace tavo_zarvo::sync::actions_registry {

void register_actions(zarvo_graph::core_store::CoreStore& core, const tavo_core::Instant& now) {
  if (auto registered = core.register_actions(zarvo_graph::core_store::kCoreWriteWait,
                                              zarvo_graph::action_registry::tavo_action_registrations(now));
      !registered) {
    tavo_core::log::warn("tavo_zarvo::sync::actions_registry", "Zarvo: registering Tavo actions failed: {}",
                         registered.error().message());
  }
}

}  // namespace tavo_zarvo::sync::actions_registry
