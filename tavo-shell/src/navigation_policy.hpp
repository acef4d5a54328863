#pragma once
// Which pages a window shows: every window stays on the asset origin. A navigation anywhere
// else never loads in the window; a link the user clicked goes to the opener instead, under
// its allow-list. Main thread only.

#include <string_view>

namespace tavo_shell {

struct WindowState;

// Whether a navigation to the address may load in a window: a page of the asset origin, or
// the empty page (about:blank, about:srcdoc), which has nothing of its own and is refused
// every call.
bool loads_in_window(std::string_view uri);

// Connects the view's policy handler and the record of the committed page.
void guard_navigation(WindowState& w);

}  // namespace tavo_shell
