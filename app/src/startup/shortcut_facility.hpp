#pragma once
// The shell's global-shortcut plugin as the toggle shortcut sees it: grabs happen on the main
// thread, reached through the shell host's main-thread handle.
//
// Threads: as ShortcutFacility says (register_shortcut and unregister on the main thread).

#include <memory>

#include "startup/shell_host.hpp"
#include "tavo_app/surface/shortcut.hpp"

namespace tavo_shell::global_shortcut {
class GlobalShortcutPlugin;
}

namespace tavo_app::startup {

class ShellShortcutFacility final : public surface::shortcut::ShortcutFacility {
 public:
  ShellShortcutFacility(std::shared_ptr<tavo_shell::global_shortcut::GlobalShortcutPlugin> plugin,
                        std::shared_ptr<const ShellHost> host)
      : plugin_(std::move(plugin)), host_(std::move(host)) {}

  bool can_grab_keys() const override;
  tavo_core::Result<void, std::string> parse(const std::string& accelerator) const override;
  tavo_core::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                         std::function<void(bool)> handler) override;
  tavo_core::Result<void, std::string> unregister(const std::string& accelerator) override;
  tavo_core::Result<void, std::string> post(std::function<void()> work) override;
  bool on_main_thread() const override;

 private:
  std::shared_ptr<tavo_shell::global_shortcut::GlobalShortcutPlugin> plugin_;
  std::shared_ptr<const ShellHost> host_;
};

}  // namespace tavo_app::startup
