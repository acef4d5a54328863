// The action queue's writes. The statement texts are shared with the sibling applications,
// which run the same queries on the same file, so they stay exactly as they are.

#include <algorithm>
#include <string>

#include "random_id.hpp"
#include "suite_words.hpp"
#include "zarvo_graph/core_store/action_queue.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::core_store {
namespace {

constexpr std::string_view kClaimSql =
    "SELECT * FROM action_queue\n"
    "                     WHERE state IN ('pending', ?2)\n"
    "                       AND actionId IN (SELECT actionId FROM action_registry WHERE app = ?1)\n"
    "                     ORDER BY createdAt ASC, rowid ASC LIMIT 1";
constexpr std::string_view kClaimUpdateSql =
    "UPDATE action_queue SET state = 'running', updatedAt = ?1 WHERE id = ?2 AND state IN ('pending', ?3)";

constexpr std::string_view kConfirmClaimSql =
    "SELECT * FROM action_queue\n"
    "                     WHERE state = ?2\n"
    "                       AND actionId IN (SELECT actionId FROM action_registry WHERE app = ?1)\n"
    "                     ORDER BY createdAt ASC, rowid ASC LIMIT 1";
constexpr std::string_view kConfirmUpdateSql =
    "UPDATE action_queue SET state = ?1, updatedAt = ?2 WHERE id = ?3 AND state = ?4";

constexpr std::string_view kStartConfirmedSql =
    "UPDATE action_queue SET state = 'running', updatedAt = ?1 WHERE id = ?2 AND state = ?3";
constexpr std::string_view kDoneSql =
    "UPDATE action_queue SET state = 'done', resultJSON = ?1, updatedAt = ?2 WHERE id = ?3";
constexpr std::string_view kFailedSql =
    "UPDATE action_queue SET state = 'failed', errorText = ?1, updatedAt = ?2 WHERE id = ?3";

constexpr std::string_view kStaleSql =
    "UPDATE action_queue SET state = 'failed', errorText = ?1, updatedAt = ?2\n"
    "                 WHERE state = 'running' AND updatedAt < ?3\n"
    "                   AND actionId IN (SELECT actionId FROM action_registry WHERE app = ?4)";
constexpr std::string_view kExpireSql =
    "UPDATE action_queue SET state = 'failed', errorText = ?1, updatedAt = ?2\n"
    "                 WHERE state IN ('pending', ?3, ?6, ?7) AND createdAt < ?4\n"
    "                   AND actionId IN (SELECT actionId FROM action_registry WHERE app = ?5)";
constexpr std::string_view kPruneSql =
    "DELETE FROM action_queue WHERE state IN ('done', 'failed') AND updatedAt < ?1\n"
    "                   AND actionId IN (SELECT actionId FROM action_registry WHERE app = ?2)";

constexpr std::string_view kPendingConfirmSql =
    "INSERT INTO action_queue (id, actionId, paramsJSON, state, createdAt, updatedAt)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?5)";

constexpr std::string_view kLiveRunSql =
    "SELECT 1 FROM action_queue WHERE actionId = ?1 AND state IN ('pending', ?2, 'running') LIMIT 1";

std::string now_text() { return db::format_timestamp(tavo_core::Instant::now()); }

// Runs a prepared, bound statement; the number of rows it changed.
GraphResult<std::size_t> run_counted(sqlite::Connection& db, sqlite::Statement& statement) {
  if (auto s = statement.run(); !s) return tavo_core::err(GraphError(std::move(s).error()));
  return static_cast<std::size_t>(db.changes());
}

// The first row of a claim query, or nothing.
GraphResult<std::optional<QueuedAction>> first_row(sqlite::Statement& select) {
  auto row = select.step();
  if (!row) return tavo_core::err(GraphError(std::move(row).error()));
  if (!*row) return std::optional<QueuedAction>();
  auto action = QueuedAction::from_row(select);
  if (!action) return tavo_core::err(GraphError(std::move(action).error()));
  return std::move(action).value();
}

GraphResult<bool> live_run_exists(sqlite::Connection& db, std::string_view action_id) {
  auto select = db.prepare(kLiveRunSql);
  if (!select) return tavo_core::err(GraphError(std::move(select).error()));
  auto row = select->bind(1, action_id).bind(2, kStatePendingApp).step();
  if (!row) return tavo_core::err(GraphError(std::move(row).error()));
  return *row;
}

GraphResult<std::string> new_run_id() {
  auto bytes = zarvo_graph::detail::random_bytes();
  if (!bytes) return tavo_core::err(std::move(bytes).error());
  return zarvo_graph::detail::uuid_v4_text(*bytes, true);
}

// The run ids the sibling applications write for a run queued once: upper-case hexadecimal.
GraphResult<std::string> new_upper_run_id() {
  TAVO_ASSIGN_OR_RETURN(std::string id, new_run_id());
  std::transform(id.begin(), id.end(), id.begin(), [](char c) { return (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c; });
  return id;
}

}  // namespace

GraphResult<std::optional<QueuedAction>> CoreStore::claim_next_action(std::chrono::nanoseconds wait, SuiteApp app) {
  const std::string app_id = zarvo_graph::detail::app_word(app);
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<std::optional<QueuedAction>> {
    auto select = db.prepare(kClaimSql);
    if (!select) return tavo_core::err(GraphError(std::move(select).error()));
    select->bind(1, app_id).bind(2, kStatePendingApp);
    TAVO_ASSIGN_OR_RETURN(auto found, first_row(*select));
    if (!found) return found;
    const auto now = tavo_core::Instant::now();
    auto update = db.prepare(kClaimUpdateSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, db::format_timestamp(now)).bind(2, found->id).bind(3, kStatePendingApp);
    TAVO_ASSIGN_OR_RETURN(const std::size_t changed, run_counted(db, *update));
    if (changed != 1) return std::optional<QueuedAction>();
    found->state = ActionState::Running;
    found->updated_at = db::to_suite_millis(now);
    return found;
  });
}

GraphResult<std::optional<QueuedAction>> CoreStore::claim_next_confirmation(std::chrono::nanoseconds wait,
                                                                            SuiteApp app) {
  const std::string app_id = zarvo_graph::detail::app_word(app);
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<std::optional<QueuedAction>> {
    auto select = db.prepare(kConfirmClaimSql);
    if (!select) return tavo_core::err(GraphError(std::move(select).error()));
    select->bind(1, app_id).bind(2, kStatePendingConfirm);
    TAVO_ASSIGN_OR_RETURN(auto found, first_row(*select));
    if (!found) return found;
    const auto now = tavo_core::Instant::now();
    auto update = db.prepare(kConfirmUpdateSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, kStateConfirming).bind(2, db::format_timestamp(now)).bind(3, found->id).bind(4, kStatePendingConfirm);
    TAVO_ASSIGN_OR_RETURN(const std::size_t changed, run_counted(db, *update));
    if (changed != 1) return std::optional<QueuedAction>();
    found->updated_at = db::to_suite_millis(now);
    return found;
  });
}

GraphResult<bool> CoreStore::start_confirmed_action(std::chrono::nanoseconds wait, std::string_view run_id) {
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<bool> {
    auto update = db.prepare(kStartConfirmedSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, now_text()).bind(2, run_id).bind(3, kStateConfirming);
    TAVO_ASSIGN_OR_RETURN(const std::size_t changed, run_counted(db, *update));
    return changed == 1;
  });
}

GraphStatus CoreStore::complete_action(std::chrono::nanoseconds wait, std::string_view run_id,
                                       std::string_view result_json) {
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    auto update = db.prepare(kDoneSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, result_json).bind(2, now_text()).bind(3, run_id);
    TAVO_TRY(run_counted(db, *update));
    return tavo_core::ok;
  });
}

GraphStatus CoreStore::fail_action(std::chrono::nanoseconds wait, std::string_view run_id, std::string_view error_text) {
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    auto update = db.prepare(kFailedSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, error_text).bind(2, now_text()).bind(3, run_id);
    TAVO_TRY(run_counted(db, *update));
    return tavo_core::ok;
  });
}

GraphResult<std::size_t> CoreStore::fail_stale_running_actions(std::chrono::nanoseconds wait, SuiteApp app,
                                                               std::string_view error_text,
                                                               const tavo_core::Instant& now,
                                                               const tavo_core::Instant& cutoff) {
  const std::string app_id = zarvo_graph::detail::app_word(app);
  const std::string now_ts = db::format_timestamp(now);
  const std::string cutoff_ts = db::format_timestamp(cutoff);
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<std::size_t> {
    auto update = db.prepare(kStaleSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, error_text).bind(2, now_ts).bind(3, cutoff_ts).bind(4, app_id);
    return run_counted(db, *update);
  });
}

GraphResult<std::size_t> CoreStore::expire_unclaimed_actions(std::chrono::nanoseconds wait, SuiteApp app,
                                                             std::string_view error_text,
                                                             const tavo_core::Instant& now,
                                                             const tavo_core::Instant& cutoff) {
  const std::string app_id = zarvo_graph::detail::app_word(app);
  const std::string now_ts = db::format_timestamp(now);
  const std::string cutoff_ts = db::format_timestamp(cutoff);
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<std::size_t> {
    auto update = db.prepare(kExpireSql);
    if (!update) return tavo_core::err(GraphError(std::move(update).error()));
    update->bind(1, error_text)
        .bind(2, now_ts)
        .bind(3, kStatePendingApp)
        .bind(4, cutoff_ts)
        .bind(5, app_id)
        .bind(6, kStatePendingConfirm)
        .bind(7, kStateConfirming);
    return run_counted(db, *update);
  });
}

GraphResult<std::size_t> CoreStore::prune_finished_actions(std::chrono::nanoseconds wait, SuiteApp app,
                                                           const tavo_core::Instant& cutoff) {
  const std::string app_id = zarvo_graph::detail::app_word(app);
  const std::string cutoff_ts = db::format_timestamp(cutoff);
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<std::size_t> {
    auto remove = db.prepare(kPruneSql);
    if (!remove) return tavo_core::err(GraphError(std::move(remove).error()));
    remove->bind(1, cutoff_ts).bind(2, app_id);
    return run_counted(db, *remove);
  });
}

GraphResult<std::optional<std::string>> CoreStore::enqueue_action_unless_pending(std::chrono::nanoseconds wait,
                                                                       std::string_view run_id,
                                                                       std::string_view action_id,
                                                                       std::string_view params_json,
                                                                       std::string_view ts) {
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<std::optional<std::string>> {
    TAVO_ASSIGN_OR_RETURN(const bool live, live_run_exists(db, action_id));
    if (live) return std::optional<std::string>();
    TAVO_TRY(enqueue_action(db, run_id, action_id, params_json, ts));
    return std::optional<std::string>(std::string(run_id));
  });
}

GraphResult<std::string> CoreStore::queue_action(std::string_view action_id, std::string_view params_json) {
  TAVO_ASSIGN_OR_RETURN(std::string run_id, new_run_id());
  const std::string ts = now_text();
  TAVO_TRY(queue_action(kCoreWriteWait, run_id, action_id, params_json, ts));
  return run_id;
}

GraphResult<std::optional<std::string>> CoreStore::enqueue_action_unless_pending(std::string_view action_id,
                                                                                 std::string_view params_json) {
  TAVO_ASSIGN_OR_RETURN(const std::string run_id, new_upper_run_id());
  return enqueue_action_unless_pending(kCoreWriteWait, run_id, action_id, params_json, now_text());
}

GraphResult<std::string> CoreStore::enqueue_confirm_in_app(std::string_view action_id, std::string_view params_json) {
  TAVO_ASSIGN_OR_RETURN(std::string run_id, new_run_id());
  const std::string ts = now_text();
  TAVO_TRY(write(kCoreWriteWait, [&](sqlite::Connection& db) -> GraphStatus {
    auto insert = db.prepare(kPendingConfirmSql);
    if (!insert) return tavo_core::err(GraphError(std::move(insert).error()));
    insert->bind(1, run_id).bind(2, action_id).bind(3, params_json).bind(4, kStatePendingConfirm).bind(5, ts);
    TAVO_TRY(run_counted(db, *insert));
    return tavo_core::ok;
  }));
  return run_id;
}

}  // namespace zarvo_graph::core_store
