#pragma once
// The global toggle shortcut: the canonical form of a shortcut text, putting a shortcut into
// force through the shell's global-shortcut facility, and the state the windows are shown
// (status and reason). A session that cannot grab keys (not X11) registers nothing and
// offers the toggle command line instead, for the desktop's own shortcut settings.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// The command line that toggles the panel of the running application from outside: the
// program's name when its folder is on PATH, else its full path in double quotes, then
// " --toggle".
std::string toggle_command_line();
// The same for the executable (none: "tavo --toggle") and the value of PATH (none: unset).
std::string toggle_command_line(const std::optional<std::filesystem::path>& executable,
                                const std::optional<std::string>& path_variable);

namespace shortcut {

inline constexpr std::string_view kLogTarget = "tavo_app::surface";
inline constexpr std::string_view kDefaultAccelerator = "Ctrl+Alt+T";

// The modifiers present (Ctrl, Alt, Shift, Super, in that order, each once; the usual English
// and German spellings accepted), then the last key, joined by "+"; a one-character key in
// upper case. Empty when neither is left.
std::string normalize_accelerator(std::string_view text);
// At least one modifier and a key.
bool is_complete_accelerator(std::string_view text);
// The catalogue key of the reason a registration failed with this error text.
std::string register_error_reason(std::string_view error);

// What the toggle shortcut needs of the shell's global-shortcut facility; callable from any
// thread.
class ShortcutFacility {
 public:
  virtual ~ShortcutFacility() = default;
  // The session lets an application grab keys system-wide.
  virtual bool can_grab_keys() const = 0;
  virtual tavo_core::Result<void, std::string> parse(const std::string& accelerator) const = 0;
  // The handler hears every press (true) and release (false) of the combination.
  virtual tavo_core::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                                 std::function<void(bool pressed)> handler) = 0;
  virtual tavo_core::Result<void, std::string> unregister(const std::string& accelerator) = 0;
};

// What to do with one requested text.
struct RegistrationPlan {
  enum class Kind { unchanged, empty, invalid, register_ };
  Kind kind = Kind::empty;
  std::string canonical;  // register_
};
RegistrationPlan plan_registration(const std::optional<std::string>& registered, std::string_view requested,
                                   const ShortcutFacility& facility);

// Why the state is what it is: a catalogue key, or a text of its own.
struct HotkeyReason {
  enum class Kind { none, key, text };
  Kind kind = Kind::none;
  std::string value;
  static HotkeyReason key(std::string k) { return {Kind::key, std::move(k)}; }
  static HotkeyReason text(std::string t) { return {Kind::text, std::move(t)}; }
  friend bool operator==(const HotkeyReason&, const HotkeyReason&) = default;
};

// The outcome of one putting into force, as kept.
struct HotkeyRecord {
  std::string accelerator;  // as requested, not normalised
  std::string default_accelerator = std::string(kDefaultAccelerator);
  std::optional<std::string> trigger;  // only a portal's binding has one
  ipc::HotkeyStatus status = ipc::HotkeyStatus::disabled;
  HotkeyReason reason;

  static HotkeyRecord make(std::string accelerator, ipc::HotkeyStatus status, HotkeyReason reason);
};

// The record as the windows see it: a key reason as its text in the language.
ipc::HotkeyState render(const HotkeyRecord& record, std::string_view language);

// The toggle shortcut on the facility. It starts disabled for the stored text; every press
// and release of the registered combination reaches `on_key`.
class GlobalToggleShortcut final : public ToggleShortcut {
 public:
  struct Options {
    std::shared_ptr<ShortcutFacility> facility;
    std::function<void(bool pressed)> on_key;
    bool probe_build = false;                      // moves Ctrl+Super+T out of the real one's way
    std::function<std::string()> language;         // "de" or "en"
    std::function<std::string()> command_line = [] { return toggle_command_line(); };
    std::string stored;                            // the accelerator of the starting record
  };
  explicit GlobalToggleShortcut(Options options);

  std::string normalize(std::string_view accelerator) const override { return normalize_accelerator(accelerator); }
  // Never fails: every outcome is a state.
  tavo_core::Result<ipc::HotkeyState, std::string> apply(const std::string& accelerator) override;
  // The last outcome, rendered now.
  ipc::HotkeyState state() const;
  std::optional<std::string> registered() const;

 private:
  HotkeyRecord register_toggle_shortcut(const std::string& accelerator);
  void unregister_locked();

  Options options_;
  mutable std::mutex registered_mutex_;
  std::optional<std::string> registered_;  // the canonical text in force
  mutable std::mutex record_mutex_;
  HotkeyRecord record_;
};

}  // namespace shortcut
}  // namespace tavo_app::surface
