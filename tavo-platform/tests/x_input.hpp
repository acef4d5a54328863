#pragma once
// Input typed into a private X server through XTest. Xlib's headers stay in the source: their
// macros (None, True) clash with ordinary names.

#include <string>

namespace tavo_platform::testing {

// Presses and releases the key "a"; false when the display cannot be opened.
bool press_a_key(const std::string& display);

}  // namespace tavo_platform::testing
