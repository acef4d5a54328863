#pragma once
// The program's effects of changed settings: launch at login through the shell's autostart
// entry (with its quoting repair), the appearance posted to the open windows on the main
// thread, the AI tools' status line synchronised on a thread of its own when the MCP installer
// is given; the automatic backup check is named in the log until its subsystem exists.
//
// Threads: the effects run on the command's thread, never the GTK main thread.

#include <memory>
#include <string>

#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/orchestrator/settings_statusline.hpp"

namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::surface {
class AutostartFacility;
}

namespace tavo_app::orchestrator::settings {

struct ProgramEffectsParts {
  std::shared_ptr<surface::AutostartFacility> autostart;  // none in a probe build
  std::string package_name;                              // the autostart entry's file stem
  std::weak_ptr<shell::ShellControl> shell;
  // The status-line sync's integration; none in tests that record no sync.
  std::shared_ptr<StatuslineIntegration> statusline{};
};

std::shared_ptr<SettingsEffects> program_settings_effects(ProgramEffectsParts parts);

}  // namespace tavo_app::orchestrator::settings
