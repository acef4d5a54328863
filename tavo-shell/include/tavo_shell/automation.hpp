#pragma once
// WebDriver automation of the web views, and the inspector ports that WebKit would open
// from the environment. Either would let a local program run script in the pages, so
// automation needs both a build that allows it and the command-line flag, and the
// inspector variables are removed from the environment unless automation is on.

#include <string>
#include <string_view>
#include <vector>

namespace tavo_shell {

inline constexpr std::string_view kAutomationFlag = "--automation";

// Whether this build was made with automation allowed (a build option, off in release).
bool build_allows_automation();
// Whether the arguments (program path first, not counted) ask for automation and the build
// allows it.
bool automation_enabled(const std::vector<std::string>& args);
// Removes WEBKIT_INSPECTOR_SERVER and WEBKIT_INSPECTOR_HTTP_SERVER from the process
// environment unless automation is on. Call before any thread starts.
void scrub_inspector_environment(bool automation);

}  // namespace tavo_shell
