#pragma once
// One row of action_registry as an application registers it, and as readers list it.

#include <string>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::core_store {

struct ActionRegistration {
  std::string action_id;
  std::string title;               // plain English
  std::string param_schema_json;   // JSON Schema text, stored unchanged
  std::string dispatch_json;       // the dispatch descriptor (action_registry/descriptor.hpp)
  tavo_core::Instant updated_at;
  SuiteApp app = SuiteApp::Tavo;   // the application that runs the action
};

}  // namespace zarvo_graph::core_store
