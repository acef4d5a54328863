#pragma once
// The default window icon: the program's own application icon, embedded at build time, read
// at the desktop's icon size. Any thread; needs no display.

#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "tavo_shell/icon.hpp"

namespace tavo_app::context {

// The toolkit comes up only after the context is made, so the size cannot be asked of it:
// the desktop's dialog icon size (48) stands for the system's icon metrics. A dimension
// below 1 counts as 32.
inline constexpr int kSystemIconSize = 48;
int icon_dimension(int reported);

// The embedded application icon (PNG bytes).
std::string_view application_icon_resource();

// Decodes an image and scales it to size × size; the text names what failed.
tavo_core::Result<tavo_shell::RgbaImage, std::string> load_icon(std::string_view encoded, int size);

}  // namespace tavo_app::context
