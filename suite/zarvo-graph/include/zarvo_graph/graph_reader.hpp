#pragma once
// The read side of the suite store as the palette listing uses it: the core database opened
// read-only and the projections of the suite's applications. The reader itself belongs to the
// suite reader; code here takes it through this interface.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/catalog_records.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

class GraphReader {
 public:
  virtual ~GraphReader() = default;

  // Rows of action_registry ordered by actionId, all or those of one application; empty when
  // the core database is not open.
  virtual GraphResult<std::vector<zarvo_graph::ActionRegistration>> action_registry(std::optional<SuiteApp> app) = 0;
  // All organizations ordered by name; empty when the core database is not open.
  virtual GraphResult<std::vector<zarvo_graph::Organization>> organizations() = 0;
  // All engagements, or only the active ones ordered by title; empty when the core database is
  // not open.
  virtual GraphResult<std::vector<zarvo_graph::Engagement>> engagements(bool active_only) = 0;
  // The newest `limit` nodes of the type, newest timestamp first, from the projection of one
  // application or of all.
  virtual GraphResult<std::vector<NodeRecord>> nodes_of_type(std::optional<SuiteApp> app, std::string_view type,
                                                             std::int64_t limit) = 0;
};

}  // namespace zarvo_graph
