#pragma once
// The global toggle shortcut: the canonical form of a shortcut text, putting a shortcut into
// force through the shell's global-shortcut facility, and the state the windows are shown
// (status and reason). A session that cannot grab keys (not X11) registers nothing and
// offers the toggle command line instead, for the desktop's own shortcut settings.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::surface {

// Threads: normalize from any thread. apply from any thread but the main one may wait for
// the main thread, so it is called from the runtime (a call on the main thread runs its
// operation there at once, after those queued before it).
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

// What the toggle shortcut needs of the shell's global-shortcut facility.
//
// Threads: can_grab_keys, parse, post and on_main_thread from any thread; register_shortcut
// and unregister only on the main thread (inside work given to post).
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
  // Queues the work for the main thread after the work queued before it; the error text
  // when the shell has closed (the work then never runs).
  virtual tavo_core::Result<void, std::string> post(std::function<void()> work) = 0;
  virtual bool on_main_thread() const = 0;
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
// and release of the registered combination reaches `on_key`. Each apply is one operation on
// the main thread (plan, unregister, register, record), applied in the order of the calls;
// no lock is held while a caller waits for it.
class GlobalToggleShortcut final : public ToggleShortcut {
 public:
  struct Options {
    std::shared_ptr<ShortcutFacility> facility;
    std::function<void(bool pressed)> on_key;
    bool probe_build = false;                      // moves Ctrl+Super+T out of the real one's way
    std::function<std::string()> language;         // "de" or "en"
    std::function<std::string()> command_line = [] { return toggle_command_line(); };
    std::string stored;                            // the accelerator of the starting record
    // How long a caller off the main thread waits for its operation.
    std::chrono::milliseconds wait_limit{5000};
  };
  explicit GlobalToggleShortcut(Options options);

  std::string normalize(std::string_view accelerator) const override { return normalize_accelerator(accelerator); }
  // Every outcome of the registration is a state; fails only when the shell has closed or
  // did not run the operation within the wait limit (it is then applied when it runs).
  tavo_core::Result<ipc::HotkeyState, std::string> apply(const std::string& accelerator) override;
  // The last outcome, rendered now. Any thread.
  ipc::HotkeyState state() const;
  // The canonical text in force. Any thread.
  std::optional<std::string> registered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace shortcut
}  // namespace tavo_app::surface
