#include "tavo_app/alerts/suite_consent.hpp"

#include <memory>

#include "tavo_app/alerts/answers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "zarvo_graph/action_worker.hpp"

namespace tavo_app::orchestrator::alerts {

void confirm_suite_action(const state::AppState& state, zarvo_graph::action_worker::PendingConfirmation confirmation,
                          const DescribeAction& describe) {
  const std::string language = state.ui_language();
  const ActionDescription what = describe(confirmation.action_id(), confirmation.params(), language);
  std::string message = state.translate_with_args("menu.aiAction.confirm.message", {what.label, what.arguments});
  // Shared, since the answer handler is copyable; the answer moves the handle out, and a
  // question never answered leaves it to the last owner, which declines.
  auto handle = std::make_shared<zarvo_graph::action_worker::PendingConfirmation>(std::move(confirmation));
  state.host().alerts->ask_question(state, state.translate_with_args("menu.aiAction.confirm.title"), std::move(message),
                                    state.translate_with_args("menu.deepLink.confirm.allow"),
                                    state.translate_with_args("menu.deepLink.confirm.decline"),
                                    [handle](QuestionChoice choice) { on_consent_answer(std::move(*handle), choice); });
}

}  // namespace tavo_app::orchestrator::alerts

namespace tavo_app::orchestrator {

zarvo_graph::action_worker::ConfirmationHook suite_action_confirmation_hook(std::weak_ptr<const state::AppState> state,
                                                                            alerts::DescribeAction describe) {
  return [state = std::move(state), describe = std::move(describe)](zarvo_graph::action_worker::PendingConfirmation confirmation) {
    const auto alive = state.lock();
    if (!alive) {
      confirmation.answer(false);
      return;
    }
    alerts::confirm_suite_action(*alive, std::move(confirmation), describe);
  };
}

}  // namespace tavo_app::orchestrator
