#pragma once
// The display name of a program from its .desktop entry in the XDG data folders.

#include <optional>
#include <string>

namespace tavo_platform::foreground::desktop_names {

// The entry whose StartupWMClass is the window's WM_CLASS (class, then instance), else whose
// id is it, else whose Exec program has the executable's file name; its Name (localised as
// the environment asks). Nothing when no entry fits or the name is blank. Any thread.
std::optional<std::string> display_name(const std::string& exe_path, const std::optional<std::string>& wm_class,
                                        const std::optional<std::string>& wm_instance);

}  // namespace tavo_platform::foreground::desktop_names
