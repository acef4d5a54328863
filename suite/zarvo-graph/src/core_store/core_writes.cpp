#include "core_rows.hpp"
#include "suite_words.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/action_queue.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace zarvo_graph::core_store {
namespace {

GraphResult<EventBatch> read_events(sqlite::Connection& db, std::int64_t after, std::int64_t limit) {
  TAVO_ASSIGN_OR_RETURN(auto min_seq, detail::read_min_seq(db));
  if (after < min_seq) return tavo_core::err(GraphError::event_gap(min_seq));
  TAVO_ASSIGN_OR_RETURN(auto select, db.prepare(
      "SELECT seq, type, urn, payloadJSON, app, ts FROM event_log\n"
      "WHERE seq > ?1 ORDER BY seq ASC LIMIT ?2"));
  select.bind(1, after).bind(2, limit);
  EventBatch batch{.events = {}, .last_seq = after};
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto row, select.step());
    if (!row) break;
    batch.last_seq = select.get_int64(0);
    TAVO_ASSIGN_OR_RETURN(auto record, EventRecord::from_row(select));
    if (record) batch.events.push_back(std::move(*record));
  }
  return batch;
}

GraphStatus refuse_deleted(sqlite::Connection& db, const SuiteUrn& urn) {
  TAVO_ASSIGN_OR_RETURN(auto state, catalog::catalog_state(db, urn));
  if (state == catalog::CatalogItemState::Deleted)
    return tavo_core::err(GraphError::store_unavailable(std::string(catalog::kDeletedSuiteWide)));
  return tavo_core::ok;
}

detail::EdgeRow edge_row(const NewEdge& edge) {
  return detail::EdgeRow{edge.id,
                         zarvo_graph::detail::urn_text(edge.from),
                         zarvo_graph::detail::urn_text(edge.to),
                         zarvo_graph::detail::edge_word(edge.type),
                         edge.props_json,
                         zarvo_graph::detail::app_word(edge.created_by),
                         db::format_timestamp(edge.created_at)};
}

GraphStatus write_edge(sqlite::Connection& db, const NewEdge& edge, const detail::EdgeRow& row) {
  TAVO_TRY(refuse_deleted(db, edge.from));
  TAVO_TRY(refuse_deleted(db, edge.to));
  return detail::upsert_edge_row(db, row);
}

}  // namespace

GraphResult<EventBatch> CoreStore::events_after(std::int64_t after, std::int64_t limit) {
  TAVO_ASSIGN_OR_RETURN(auto guard, lock_connection());
  sqlite::Connection& db = guard.connection();
  // One snapshot for the minimum and the rows.
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::deferred));
  TAVO_ASSIGN_OR_RETURN(auto events, read_events(db, after, limit));
  TAVO_TRY(transaction.commit());
  return events;
}

GraphResult<std::int64_t> CoreStore::append_event(std::string_view type, const SuiteUrn& urn, std::string_view payload,
                                                  SuiteApp app) {
  return insert_event(kCoreWriteWait, NewEvent{std::string(type), urn, std::string(payload), app,
                                               db::format_timestamp(tavo_core::Instant::now())});
}

GraphResult<std::int64_t> CoreStore::insert_event(std::chrono::nanoseconds wait, const NewEvent& event) {
  const std::string urn = zarvo_graph::detail::urn_text(event.urn);
  const std::string app = zarvo_graph::detail::app_word(event.app);
  return write(wait, [&](sqlite::Connection& db) {
    return detail::insert_event_row(db, event.type, urn, event.payload_json, app, event.ts);
  });
}

GraphStatus CoreStore::upsert_edge(std::chrono::nanoseconds wait, const NewEdge& edge) {
  const auto row = edge_row(edge);
  return write(wait, [&](sqlite::Connection& db) { return write_edge(db, edge, row); });
}

GraphStatus CoreStore::write_edges_and_events(std::chrono::nanoseconds wait, const std::vector<NewEdge>& edges,
                                              const std::vector<NewEvent>& events) {
  if (edges.empty() && events.empty()) return tavo_core::ok;
  std::vector<detail::EdgeRow> rows;
  rows.reserve(edges.size());
  for (const auto& edge : edges) rows.push_back(edge_row(edge));
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    for (std::size_t n = 0; n < edges.size(); ++n) TAVO_TRY(write_edge(db, edges[n], rows[n]));
    for (const auto& event : events) {
      TAVO_TRY(detail::insert_event_row(db, event.type, zarvo_graph::detail::urn_text(event.urn), event.payload_json,
                                        zarvo_graph::detail::app_word(event.app), event.ts));
    }
    return tavo_core::ok;
  });
}

GraphStatus CoreStore::delete_edge(std::chrono::nanoseconds wait, const SuiteUrn& from, const SuiteUrn& to,
                                   EdgeType type) {
  const std::string from_text = zarvo_graph::detail::urn_text(from);
  const std::string to_text = zarvo_graph::detail::urn_text(to);
  const std::string type_word = zarvo_graph::detail::edge_word(type);
  return write(wait, [&](sqlite::Connection& db) { return detail::delete_edge_row(db, from_text, to_text, type_word); });
}

GraphStatus CoreStore::queue_action(std::chrono::nanoseconds wait, std::string_view run_id, std::string_view action_id,
                                   std::string_view params_json, std::string_view ts) {
  return write(wait, [&](sqlite::Connection& db) { return enqueue_action(db, run_id, action_id, params_json, ts); });
}

}  // namespace zarvo_graph::core_store
