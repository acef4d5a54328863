#pragma once
// The six actions Tavo publishes in the suite's action registry: ids, titles, parameter
// schemas and dispatch descriptors, as the suite sync registers them at start.

#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"

namespace zarvo_graph::action_registry {

// tavo.quickTrack, tavo.startTimer, tavo.stopTimer, tavo.addTimeEntry, tavo.createProject,
// tavo.editTimeEntry, in this order, all of app tavo and stamped `now`.
std::vector<zarvo_graph::ActionRegistration> tavo_action_registrations(const tavo_core::Instant& now);

}  // namespace zarvo_graph::action_registry
