#pragma once
// One edge between two suite nodes as a row of the core store's edges table.

#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

struct EdgeRecord {
  std::string id;
  SuiteUrn from_urn;
  SuiteUrn to_urn;
  EdgeType type = EdgeType::With;
  std::optional<std::string> props_json;  // taken verbatim
  SuiteApp created_by = SuiteApp::Core;
  tavo_core::Instant created_at;

  // Reads fromUrn, toUrn, type and createdBy first: nothing when any of them does not parse;
  // then id, propsJSON and createdAt.
  static sqlite::Result<std::optional<EdgeRecord>> from_row(const sqlite::Statement& row);
};

}  // namespace zarvo_graph
