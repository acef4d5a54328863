#include "program_parts.hpp"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <thread>

#include "tavo_app/context/config.hpp"
#include "tavo_app/context/embedded_assets.hpp"
#include "tavo_app/orchestrator/alert_channel.hpp"
#include "tavo_app/orchestrator/deeplink.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/snapshot/app_state_builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/automation.hpp"

namespace tavo_app::context::assets {
// The generated tables of the built front end and of the end-to-end tests' pages.
const AssetTable& frontend_assets();
const AssetTable& test_pages();
}  // namespace tavo_app::context::assets

namespace tavo_app::program {

StartupParts parts(const std::vector<std::string>& args) {
  const bool automation = tavo_shell::automation_enabled(args);
  StartupParts p;
  // The test pages answer only under automation, ahead of the page's own fallbacks.
  std::vector<const context::assets::AssetTable*> tables;
  if (automation) tables.push_back(&context::assets::test_pages());
  tables.push_back(&context::assets::frontend_assets());
  p.assets = std::make_shared<context::assets::EmbeddedAssets>(std::move(tables),
                                                              std::string(context::kProductionPolicy));
  p.snapshots = std::make_shared<snapshot::AppStateSnapshots>();
  p.alerts = orchestrator::alerts::AlertChannel::create();
  // Links arrive on the main thread and read the store: each is handled on a thread of its
  // own, one after the other.
  auto links = std::make_shared<orchestrator::deeplink::DeepLinks>(orchestrator::deeplink::program_deep_link_deps());
  auto one_at_a_time = std::make_shared<std::mutex>();
  p.handle_url = [links, one_at_a_time](const StartupParts::StatePtr& state, const std::string& url) {
    std::thread([links, one_at_a_time, weak = std::weak_ptr<state::AppState>(state), url] {
      std::lock_guard lock(*one_at_a_time);
      // A link that arrives as the application ends is not acted on.
      auto alive = weak.lock();
      if (!alive) return;
      runtime::run_guarded("deep link", [&] { links->handle_url(*alive, url); });
    }).detach();
  };
  p.start_services = [](const StartupParts::StatePtr& state, bool announced) {
    orchestrator::start_services(state, announced);
  };
  p.start_workers = [](const StartupParts::StatePtr& state) {
    orchestrator::start(state, orchestrator::program_start_parts());
  };
  return p;
}

}  // namespace tavo_app::program
