#include "suite_words.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::core_store {

GraphStatus CoreStore::register_actions(std::chrono::nanoseconds wait, const std::vector<ActionRegistration>& actions) {
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    for (const ActionRegistration& action : actions) {
      auto upsert = db.prepare(
          "INSERT INTO action_registry (actionId, app, title, paramSchemaJSON, dispatchJSON, updatedAt) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
          "ON CONFLICT(actionId) DO UPDATE SET app = excluded.app, title = excluded.title, "
          "paramSchemaJSON = excluded.paramSchemaJSON, dispatchJSON = excluded.dispatchJSON, "
          "updatedAt = excluded.updatedAt");
      if (!upsert) return tavo_core::err(GraphError(std::move(upsert).error()));
      auto s = upsert->bind(1, action.action_id)
                   .bind(2, zarvo_graph::detail::app_word(action.app))
                   .bind(3, action.title)
                   .bind(4, action.param_schema_json)
                   .bind(5, action.dispatch_json)
                   .bind(6, db::format_timestamp(action.updated_at))
                   .run();
      if (!s) return tavo_core::err(GraphError(std::move(s).error()));
    }
    return tavo_core::ok;
  });
}

}  // namespace zarvo_graph::core_store
