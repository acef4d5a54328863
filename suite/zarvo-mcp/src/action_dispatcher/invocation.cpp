#include "action_dispatcher/invocation.hpp"

#include <fmt/format.h>

#include <array>

#include "protocol/json_text.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_mcp/action_dispatcher.hpp"

namespace zarvo_mcp::action_dispatcher {
namespace {

namespace fs = std::filesystem;
using zarvo_graph::SuiteApp;

constexpr std::array<std::string_view, 5> kDisplayNames = {"pelu", "Tavo", "ranvo", "zarvo", "Vux"};

// The owner's worker lets a waiting run expire after this many minutes.
constexpr auto kExpiryMinutes =
    std::chrono::duration_cast<std::chrono::minutes>(zarvo_graph::action_worker::kExpireAfter).count();

long long whole_seconds(std::chrono::milliseconds budget) {
  return std::chrono::duration_cast<std::chrono::seconds>(budget).count();
}

Resolution refused(std::string message) { return Resolution{std::nullopt, std::move(message)}; }

}  // namespace

std::string_view display_name(SuiteApp app) { return kDisplayNames.at(app.value()); }

zarvo_graph::GraphResult<Resolution> resolve_action(const fs::path& container, std::string_view action_id,
                                                    std::string_view params) {
  TAVO_ASSIGN_OR_RETURN(const auto found, find_action(container, action_id));
  if (!found) return refused(fmt::format("unknown action: {} (not in registry)", action_id));
  if (zarvo_graph::action_registry::descriptor_user_only(found->dispatch_json))
    return refused(fmt::format(
        "{} can only be started by the user in the zarvo apps (it records, dictates, notifies another person or opens "
        "a call); it is not invocable through MCP. Nothing was started. Tell the user they can start it themselves, "
        "e.g. from the app or its Ctrl/Cmd+K palette.",
        action_id));
  // The owner's worker runs only what its owner offers to the other applications.
  if (!marked_safe(*found))
    return refused(fmt::format(
        "{} is not offered to other applications by {}; it is not invocable through MCP. Nothing was started.",
        action_id, display_name(found->app)));
  if (const auto missing = missing_required_param(params, found->param_schema_json))
    return refused(fmt::format("missing required param '{}' for {}", *missing, action_id));
  return Resolution{*found, {}};
}

zarvo_graph::GraphResult<std::string> dispatch_action(const fs::path& container,
                                                      const zarvo_graph::ActionRegistration& action,
                                                      std::string_view params, bool confirm_in_app,
                                                      std::chrono::milliseconds budget) {
  TAVO_ASSIGN_OR_RETURN(const auto queue_id,
                        queue_and_launch(container, action, params, RunRequest{confirm_in_app, budget}));
  auto reader = zarvo_graph::GraphReader::open(container);
  TAVO_ASSIGN_OR_RETURN(const auto row, reader.queued_action(queue_id));
  if (confirm_in_app && row && row->state == zarvo_graph::ActionState::Pending) {
    const auto app = display_name(action.app);
    return protocol::pretty(
        {{"id", queue_id},
         {"queued", true},
         {"state", "pending"},
         {"note", fmt::format("{} asks the user to confirm this action in its own window; it runs only if they allow it "
                              "there within {} minutes. Tell the user to confirm it in {}; do not invoke it again.",
                              app, kExpiryMinutes, app)}});
  }
  return protocol::pretty(settled_result(queue_id, row, budget));
}

nlohmann::json settled_result(std::string_view queue_id, const std::optional<zarvo_graph::QueuedAction>& row,
                              std::chrono::milliseconds budget) {
  nlohmann::json result = {{"id", queue_id}};
  const auto outcome = outcome_from_row(std::string(queue_id), row);
  if (outcome.kind == DispatchOutcome::Kind::Done) {
    result["ok"] = true;
    result["result"] = protocol::parse_or_none(outcome.result_json).value_or(nlohmann::json(outcome.result_json));
  } else if (outcome.kind == DispatchOutcome::Kind::Failed) {
    result["ok"] = false;
    result["error"] = outcome.text;
  } else if (!row) {
    result["queued"] = true;
    result["note"] = "enqueued; target app not reachable";
  } else if (row->state == zarvo_graph::ActionState::Running) {
    result["queued"] = true;
    result["state"] = "running";
    result["note"] = fmt::format("target app did not finish within {}s", whole_seconds(budget));
  } else {
    result["queued"] = true;
    result["state"] = "pending";
    result["note"] = fmt::format(
        "target app did not take the request up within {}s; unless it does within {} minutes of enqueueing, it "
        "expires unrun",
        whole_seconds(budget), kExpiryMinutes);
  }
  return result;
}

}  // namespace zarvo_mcp::action_dispatcher
