#include "zarvo_graph/core_store/action_queue.hpp"

#include <optional>
#include <string>

namespace zarvo_graph::core_store {

GraphStatus enqueue_action(sqlite::Connection& db, std::string_view run_id, std::string_view action_id,
                           std::string_view params_json, std::string_view ts) {
  std::optional<std::string> owner;
  {
    auto select = db.prepare("SELECT app FROM action_registry WHERE actionId = ?1");
    if (!select) return tavo_core::err(GraphError(std::move(select).error()));
    auto row = select->bind(1, action_id).step();
    if (!row) return tavo_core::err(GraphError(std::move(row).error()));
    if (*row) owner = select->get_optional_text(0);
  }
  // The shared code names this application's id: its own actions and unregistered ones start
  // as plain "pending"; another application's actions wait for that application.
  const char* state = (!owner || *owner == "tavo") ? "pending" : "pending-app";
  auto insert = db.prepare(
      "INSERT INTO action_queue (id, actionId, paramsJSON, state, createdAt, updatedAt)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5, ?5)");
  if (!insert) return tavo_core::err(GraphError(std::move(insert).error()));
  if (auto s = insert->bind(1, run_id).bind(2, action_id).bind(3, params_json).bind(4, state).bind(5, ts).run(); !s)
    return tavo_core::err(GraphError(std::move(s).error()));
  return tavo_core::ok;
}

}  // namespace zarvo_graph::core_store
