#pragma once
// The six actions Tavo publishes in the suite's action registry: ids, titles, parameter
// schemas and dispatch descriptors, as the suite sync registers them at start.

#include <span>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"

namespace zarvo_graph::action_registry {

// tavo.quickTrack, tavo.startTimer, tavo.stopTimer, tavo.addTimeEntry, tavo.createProject,
// tavo.editTimeEntry, in this order, all of app tavo and stamped `now`.
std::vector<zarvo_graph::ActionRegistration> tavo_action_registrations(const tavo_core::Instant& now);

// A parameter an own action fills in when it is missing or blank.
struct ParamDefault {
  std::string_view name;
  std::string_view text;
};
// The defaults of one of those actions: tavo.quickTrack's mode "ask"; none for the others.
std::span<const ParamDefault> tavo_action_defaults(std::string_view action_id);

}  // namespace zarvo_graph::action_registry
