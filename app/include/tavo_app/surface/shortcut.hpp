#pragma once
// What the commands ask of the global toggle shortcut: the canonical form of a shortcut
// text, and putting a shortcut into force. The windows implement it once they are set up;
// tests use a fake.

#include <string>
#include <string_view>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::surface {

class ToggleShortcut {
 public:
  virtual ~ToggleShortcut() = default;
  // The text with the modifiers named Ctrl, Alt, Shift and Super, in that order.
  virtual std::string normalize(std::string_view accelerator) const = 0;
  // Unregisters the previous shortcut and registers this one with the panel toggle as its
  // action; the outcome of the registration is in the state, an error text otherwise.
  virtual tavo_core::Result<ipc::HotkeyState, std::string> apply(const std::string& accelerator) = 0;
};

}  // namespace tavo_app::surface
