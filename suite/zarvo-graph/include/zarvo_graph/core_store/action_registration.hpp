#pragma once
// One row of action_registry as an application registers it, and as readers list it.

#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

struct ActionRegistration {
  std::string action_id;
  std::string title;               // plain English
  std::string param_schema_json;   // JSON Schema text, stored unchanged
  std::string dispatch_json;       // the dispatch descriptor (action_registry/descriptor.hpp)
  tavo_core::Instant updated_at;
  SuiteApp app = SuiteApp::Tavo;   // the application that runs the action

  // Columns by name; nothing when app is no suite application's id.
  static sqlite::Result<std::optional<ActionRegistration>> from_row(const sqlite::Statement& row);
};

}  // namespace zarvo_graph
