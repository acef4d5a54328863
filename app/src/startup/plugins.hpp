#pragma once
// The shell's plugins in their fixed order: single instance, "tavo-quit", window geometry,
// deep links, notifications, dialogs, opener, clipboard, launch at login (not in a probe
// build), the updater (or its note), the global shortcut, and last the surfaces' "tavo-surface".
// Main thread, before the build.

#include <memory>
#include <string>
#include <vector>

#include "startup/shell_host.hpp"
#include "startup/surfaces.hpp"
#include "tavo_app/context/app_context.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_shell/builder.hpp"

namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::services::updater {
struct InAppUpdater;
}
namespace tavo_shell::autostart {
class Autostart;
}
namespace tavo_shell::global_shortcut {
class GlobalShortcutPlugin;
}

namespace tavo_app::startup {

struct PluginInputs {
  const context::AppContext* context = nullptr;
  const std::vector<std::string>* args = nullptr;
  StartupParts parts;
  std::shared_ptr<ShellHost> host;
  std::shared_ptr<tavo_shell::global_shortcut::GlobalShortcutPlugin> shortcuts;
  std::shared_ptr<Surfaces> surfaces;
  std::shared_ptr<runtime::Runtime> runtime;
  // The launch-at-login entry; none in a probe build, which registers no autostart plugin.
  std::shared_ptr<const tavo_shell::autostart::Autostart> autostart{};
  // The in-app updater; the plugin "updater" is registered when it holds the plugin's state.
  std::shared_ptr<services::updater::InAppUpdater> updater{};
};

void register_plugins(tavo_shell::Builder& builder, const PluginInputs& inputs);

}  // namespace tavo_app::startup
