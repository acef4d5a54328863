#pragma once
// Creating a window with its web view, and loading addresses into it.

#include <string_view>

#include "app_impl.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/window.hpp"

namespace tavo_shell {

tavo_core::Result<void, std::string> create_window(App::Impl& impl, const WindowConfig& config);
// An asset path ("index.html?x") or a full address.
void load_url(WindowState& w, std::string_view url);

}  // namespace tavo_shell
