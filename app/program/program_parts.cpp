#include "program_parts.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "tavo_app/agents/agent_tracking.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/context/embedded_assets.hpp"
#include "tavo_app/alerts/channel.hpp"
#include "tavo_app/alerts/suite_consent.hpp"
#include "tavo_app/links/deeplink.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/small_windows/nudge/nudges.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/services/integrations.hpp"
#include "tavo_app/views/app_state_builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/updater/leftovers.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/updater/service.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_zarvo/worker/worker.hpp"

namespace tavo_app::context::assets {
// The generated tables of the built front end and of the end-to-end tests' pages.
const AssetTable& frontend_assets();
const AssetTable& test_pages();
}  // namespace tavo_app::context::assets

namespace tavo_app::program {

namespace {

// The suite action worker asks the user with the action's label and parameters.
zarvo_graph::action_worker::ConfirmationHook suite_consent_hook(std::weak_ptr<const state::AppState> state) {
  return orchestrator::suite_action_confirmation_hook(
      std::move(state), [](std::string_view action_id, std::string_view params, std::string_view language) {
        auto described = tavo_zarvo::worker::describe_action(action_id, params, language);
        return orchestrator::alerts::ActionDescription{std::move(described.label), std::move(described.summary)};
      });
}

}  // namespace

StartupParts parts(const std::vector<std::string>& args) {
  const bool automation = tavo_shell::automation_enabled(args);
  StartupParts p;
  // The test pages answer only under automation, ahead of the page's own fallbacks.
  std::vector<const context::assets::AssetTable*> tables;
  if (automation) tables.push_back(&context::assets::test_pages());
  tables.push_back(&context::assets::frontend_assets());
  p.assets = std::make_shared<context::assets::EmbeddedAssets>(std::move(tables),
                                                              std::string(context::kProductionPolicy));
  // A tool whose tracking is on shows as broken while its hook set-up reports a problem.
  p.snapshots = std::make_shared<snapshot::AppStateSnapshots>(
      [](ipc::AgentTool tool) {
        return services::integrations::agent_tool_status("en", tool, services::integrations::Environment::detect(), true,
                                                         0)
            .error.has_value();
      },
      [](const state::AppState& state) { return services::updater::update_facts(state.host().updater.get()); });
  p.alerts = orchestrator::alerts::AlertChannel::create();
  p.handle_url = orchestrator::deeplink::program_link_handler();
  p.start_services = [](const StartupParts::StatePtr& state, bool announced) {
    orchestrator::start_services(state, announced, agents::start_agent_tracking, suite_consent_hook);
  };
  p.nudges = orchestrator::nudge::Nudges::program();
  p.start_workers = [nudges = p.nudges](const StartupParts::StatePtr& state) {
    auto start_parts = orchestrator::program_start_parts();
    orchestrator::nudge::attach(start_parts, nudges, state);
    orchestrator::start(state, start_parts);
  };
  p.start_updater = [](const StartupParts::StatePtr& state) {
    updater::remove_update_leftovers(state);
    updater::start_service(state);
  };
  return p;
}

}  // namespace tavo_app::program
