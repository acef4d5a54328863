#include "zarvo_graph/core_store/queued_action.hpp"

namespace zarvo_graph {

std::optional<ActionState> queued_action_state(std::string_view text) {
  using namespace core_store;
  if (text == kStatePending || text == kStatePendingApp || text == kStatePendingConfirm || text == kStateConfirming)
    return ActionState::Pending;
  if (text == kStateRunning) return ActionState::Running;
  if (text == kStateDone) return ActionState::Done;
  if (text == kStateFailed) return ActionState::Failed;
  return std::nullopt;
}

}  // namespace zarvo_graph
