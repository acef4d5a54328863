#pragma once
// The set-up hook that the shell runs once on the main thread before its loop: the presence
// decision, the application state, the services, the surfaces, the workers and the
// console-signal handler, in this order; or the start-up failure dialog.

#include <memory>

#include "startup/presence.hpp"
#include "startup/shell_host.hpp"
#include "startup/surfaces.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/startup/run.hpp"

namespace tavo_app::services::updater {
struct InAppUpdater;
}

namespace tavo_app::startup {

struct SetupInputs {
  paths::AppPaths paths;
  StartupParts parts;
  std::shared_ptr<ShellHost> host;
  SurfaceDeps deps;
  std::shared_ptr<PresenceSlot> presence;
  std::shared_ptr<Surfaces> surfaces;
  bool test_pages = false;
  std::shared_ptr<services::updater::InAppUpdater> updater{};
};

// Main thread. An error is fatal for the caller.
tavo_core::Result<void, std::string> setup_app(tavo_shell::App& app, const SetupInputs& inputs);

}  // namespace tavo_app::startup
