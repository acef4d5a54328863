#pragma once
// One run of a suite action as it stands in action_queue, and the state texts every process of
// the suite writes there.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph {
namespace core_store {

// The state texts of action_queue.state.
inline constexpr std::string_view kStatePending = "pending";
inline constexpr std::string_view kStatePendingApp = "pending-app";
inline constexpr std::string_view kStatePendingConfirm = "pending-confirm";
inline constexpr std::string_view kStateConfirming = "confirming";
inline constexpr std::string_view kStateRunning = "running";
inline constexpr std::string_view kStateDone = "done";
inline constexpr std::string_view kStateFailed = "failed";

}  // namespace core_store

// What a row's state means to a reader: the four waiting texts ("pending", "pending-app",
// "pending-confirm", "confirming") are one kind.
enum class ActionState { Pending, Running, Done, Failed };

struct QueuedAction {
  std::string id;
  std::string action_id;
  std::string params_json;
  ActionState state = ActionState::Pending;
  std::optional<std::string> result_json;
  std::optional<std::string> error_text;
  tavo_core::Instant created_at;
  tavo_core::Instant updated_at;

  // Maps a full action_queue row (columns read by name), the state first: nothing for an
  // unknown state text; a column that cannot be converted gives the conversion error.
  static sqlite::Result<std::optional<QueuedAction>> from_row(const sqlite::Statement& row);
};

// The kind of a state text; nothing for a text no process of the suite writes.
std::optional<ActionState> queued_action_state(std::string_view text);

}  // namespace zarvo_graph
