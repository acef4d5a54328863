#include "zarvo_graph/core_store/queued_action.hpp"

#include "row_read.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace zarvo_graph::core_store {

std::optional<QueuedActionState> queued_action_state(std::string_view text) {
  if (text == kStatePending || text == kStatePendingApp || text == kStatePendingConfirm || text == kStateConfirming)
    return QueuedActionState::Pending;
  if (text == kStateRunning) return QueuedActionState::Running;
  if (text == kStateDone) return QueuedActionState::Done;
  if (text == kStateFailed) return QueuedActionState::Failed;
  return std::nullopt;
}

sqlite::Result<std::optional<QueuedAction>> queued_action_from_row(const sqlite::Statement& row) {
  QueuedAction action;
  TAVO_ASSIGN_OR_RETURN(action.id, zarvo_graph::detail::required_text(row, "id"));
  TAVO_ASSIGN_OR_RETURN(action.action_id, zarvo_graph::detail::required_text(row, "actionId"));
  TAVO_ASSIGN_OR_RETURN(action.params_json, zarvo_graph::detail::required_text(row, "paramsJSON"));
  TAVO_ASSIGN_OR_RETURN(const std::string state, zarvo_graph::detail::required_text(row, "state"));
  TAVO_ASSIGN_OR_RETURN(action.result_json, zarvo_graph::detail::optional_text(row, "resultJSON"));
  TAVO_ASSIGN_OR_RETURN(action.error_text, zarvo_graph::detail::optional_text(row, "errorText"));
  TAVO_ASSIGN_OR_RETURN(action.created_at, db::timestamp_column(row, "createdAt"));
  TAVO_ASSIGN_OR_RETURN(action.updated_at, db::timestamp_column(row, "updatedAt"));
  const auto kind = queued_action_state(state);
  if (!kind) return std::optional<QueuedAction>();
  action.state = *kind;
  return std::optional<QueuedAction>(std::move(action));
}

}  // namespace zarvo_graph::core_store
