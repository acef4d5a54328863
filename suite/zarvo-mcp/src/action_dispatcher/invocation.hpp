#pragma once
// A suite action invoked by the AI client (the invoke_action tool): the action looked up and
// refused when it may not run through MCP, and one run queued, its owner started when needed
// and the run awaited for the budget the consent decision chose. The check, claim, launch and
// wait are the shared dispatcher's (zarvo_mcp/action_dispatcher.hpp): validate_executable,
// launch_app, launch_command, wait_for_action, missing_required_param. Runs on the server's one
// request thread and blocks it for the budget plus the store's lock waits.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/queued_action.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_mcp::action_dispatcher {

// The wait for a run the owner first confirms with its own user.
inline constexpr std::chrono::seconds kConfirmInAppWait{45};

// The name texts for the assistant use: "pelu", "Tavo", "ranvo", "zarvo" (core), "Vux".
std::string_view display_name(zarvo_graph::SuiteApp app);

// The registered action, or why it may not be invoked through MCP.
struct Resolution {
  std::optional<zarvo_graph::ActionRegistration> action;
  std::string refusal;  // the message when there is no action
};

// Looks the id up byte for byte and refuses an unknown id, an action only the user may start,
// one its owner does not offer to other applications (not marked safe) and one whose params
// lack a required parameter, in that order. Only a failed registry listing is an error.
zarvo_graph::GraphResult<Resolution> resolve_action(const std::filesystem::path& container, std::string_view action_id,
                                                    std::string_view params);

// Queues one run (in "pending-confirm" with confirm_in_app), starts the owner when needed,
// waits up to the budget and gives the result object as pretty JSON text. Store failures are
// errors; one after the queueing leaves the run queued.
zarvo_graph::GraphResult<std::string> dispatch_action(const std::filesystem::path& container,
                                                      const zarvo_graph::ActionRegistration& action,
                                                      std::string_view params, bool confirm_in_app,
                                                      std::chrono::milliseconds budget);

// What the row read after the wait says, with "id": done with its result, failed with its
// error, still pending or running (with the budget that passed), or not found.
nlohmann::json settled_result(std::string_view queue_id, const std::optional<zarvo_graph::QueuedAction>& row,
                              std::chrono::milliseconds budget);

}  // namespace zarvo_mcp::action_dispatcher
