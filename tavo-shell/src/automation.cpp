#include "tavo_shell/automation.hpp"

#include <algorithm>
#include <cstdlib>

namespace tavo_shell {

bool build_allows_automation() {
#if TAVO_ALLOW_AUTOMATION
  return true;
#else
  return false;
#endif
}

bool automation_enabled(const std::vector<std::string>& args) {
  if (!build_allows_automation() || args.size() < 2) return false;
  return std::find(args.begin() + 1, args.end(), kAutomationFlag) != args.end();
}

void scrub_inspector_environment(bool automation) {
  if (automation) return;
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

}  // namespace tavo_shell
