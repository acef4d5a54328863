#include "foreground/classify.hpp"

#include <algorithm>
#include <array>

#include "tavo_core/unicode.hpp"

namespace tavo_platform::foreground::classify {
namespace {

// Panels, docks, desktops and notification daemons of the common desktops, by WM_CLASS
// (ASCII case ignored).
constexpr std::array<std::string_view, 15> kShellClasses = {
    "gnome-shell", "plasmashell", "xfce4-panel", "xfdesktop",   "mate-panel",
    "budgie-panel", "cinnamon",   "lxpanel",     "lxqt-panel",  "tint2",
    "polybar",      "plank",      "krunner",     "xfce4-notifyd", "desktop_window"};

// The same programs and the screen lockers, by lower-cased executable file name.
constexpr std::array<std::string_view, 19> kShellExecutables = {
    "gnome-shell",  "plasmashell",   "xfce4-panel", "xfdesktop",    "mate-panel",
    "budgie-panel", "cinnamon",      "lxpanel",     "lxqt-panel",   "tint2",
    "polybar",      "plank",         "krunner",     "xfce4-notifyd", "xscreensaver",
    "light-locker", "i3lock",        "xsecurelock", "gnome-screensaver-dialog"};

bool is_shell_class(const std::optional<std::string>& name) {
  if (!name) return false;
  const std::string lower = tavo_core::unicode::ascii_lower(*name);
  return std::find(kShellClasses.begin(), kShellClasses.end(), lower) != kShellClasses.end();
}

}  // namespace

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

ForegroundSample classify_window(const WindowFacts& facts, std::uint32_t own_pid) {
  if (facts.pid != 0 && facts.pid == own_pid) return OwnProcess{};
  if (facts.shell_type || is_shell_class(facts.wm_class) || is_shell_class(facts.wm_instance)) return ShellWindow{};
  if (!facts.exe_path || tavo_core::unicode::trim(*facts.exe_path).empty()) return NoApp{};
  const std::string_view file = file_name(*facts.exe_path);
  const std::string lower = tavo_core::unicode::to_lower(file);
  if (std::find(kShellExecutables.begin(), kShellExecutables.end(), lower) != kShellExecutables.end()) {
    return ShellWindow{};
  }
  if (lower.empty()) return NoApp{};
  std::string name = facts.display_name ? *facts.display_name : std::string(file);
  return App{"linux:" + lower, std::move(name)};
}

}  // namespace tavo_platform::foreground::classify
