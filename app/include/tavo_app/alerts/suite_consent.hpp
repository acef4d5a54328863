#pragma once
// The consent question for an action that an AI assistant queued for this application: asked
// through the alert channel, answered on the consent handle (allowed only by the allow button),
// which is then dropped. A handle whose question is never answered is dropped unanswered and
// so declines.
//
// Threads: any thread; the answer arrives on the dialog service's thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavo_app::state {
class AppState;
}
namespace zarvo_graph::action_worker {
class PendingConfirmation;
using ConfirmationHook = std::function<void(PendingConfirmation)>;
}

namespace tavo_app::orchestrator::alerts {

// What the question says of the action: its label and its arguments, in the UI language.
struct ActionDescription {
  std::string label;
  std::string arguments;
};
// The suite worker's description of an action (action id, parameters as JSON text, language).
using DescribeAction =
    std::function<ActionDescription(std::string_view action_id, std::string_view params, std::string_view language)>;

void confirm_suite_action(const state::AppState& state, zarvo_graph::action_worker::PendingConfirmation confirmation,
                          const DescribeAction& describe);

}  // namespace tavo_app::orchestrator::alerts

namespace tavo_app::orchestrator {

// The hook the suite action worker asks for consent: the question goes to the user while the
// application state lives; one that arrives once the state is gone (the program is closing) is
// denied at once. Holds the state only weakly. Called on the worker's thread.
zarvo_graph::action_worker::ConfirmationHook suite_action_confirmation_hook(std::weak_ptr<const state::AppState> state,
                                                                            alerts::DescribeAction describe);

}  // namespace tavo_app::orchestrator
