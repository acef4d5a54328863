#pragma once
// Inserting one queued run of a suite action into action_queue.

#include <string_view>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::core_store {

// Inside an open core write transaction: inserts the run with createdAt = updatedAt = ts. Its
// first state is "pending" for an action registered by tavo or by nobody, else "pending-app".
GraphStatus enqueue_action(sqlite::Connection& db, std::string_view run_id, std::string_view action_id,
                           std::string_view params_json, std::string_view ts);

}  // namespace zarvo_graph::core_store
