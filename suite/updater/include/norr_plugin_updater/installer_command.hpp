#pragma once
// The command lines with which a Windows installer of an update is started: an NSIS installer
// or msiexec with an MSI package, by install mode, restart wish and extra arguments, with the
// quoting each installer reads. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norr_plugin_updater/config.hpp"

namespace norr_plugin_updater {

struct InstallerCommand {
  std::string program;     // the started program
  std::string parameters;  // joined with single spaces
};

// The relaunch arguments are `relaunch_args` after the first (the program path).
InstallerCommand nsis_command(std::string installer_path, WindowsUpdateInstallMode mode, bool pass_relaunch_args,
                              const std::vector<std::string>& relaunch_args,
                              const std::vector<std::string>& installer_args);

// `system_root`: the SYSTEMROOT value when it is set (msiexec is then looked for below it).
InstallerCommand msi_command(std::string_view package_path, WindowsUpdateInstallMode mode, bool pass_relaunch_args,
                             const std::vector<std::string>& relaunch_args,
                             const std::vector<std::string>& installer_args, std::optional<std::string> system_root);

// One argument as an NSIS installer reads it: quoted when empty or holding a space, tab or "/",
// backslashes before a quote doubled and the quote escaped, a trailing run doubled when quoted.
std::string nsis_quote(std::string_view argument);
// One argument inside the MSI property LAUNCHAPPARGS.
std::string msi_property_quote(std::string_view argument);

}  // namespace norr_plugin_updater
