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
#include "tavo_core/guarded.hpp"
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

// Puts the text into force and answers the state the windows are shown; the shortcut's error
// text when the shell has closed or did not answer in time. Same threads as
// ToggleShortcut::apply: the set_toggle_shortcut command and the start-up task.
tavo_core::Result<ipc::HotkeyState, std::string> apply_toggle_shortcut(ToggleShortcut& shortcut,
                                                                       const std::string& accelerator);
// The start-up task with the stored text: apply_toggle_shortcut, then the outcome logged
// ("toggle shortcut: <status> <message>"). Off the main thread.
void apply_stored_toggle_shortcut(ToggleShortcut& shortcut, const std::string& accelerator);

// The command line that toggles the panel of the running application from outside: the
// program's name when its folder is on PATH, else its full path in double quotes, then
// " --toggle".
std::string toggle_command_line();
// The same for the executable (none: "tavo --toggle") and the value of PATH (none: unset).
std::string toggle_command_line(const std::optional<std::filesystem::path>& executable,
                                const std::optional<std::string>& path_variable);

namespace shortcut {

// Where a test build moves Ctrl+Super+T, so that it never takes the user's own shortcut.
inline constexpr std::string_view kTestShortcut = "Ctrl+Alt+Super+T";

// The text denotes Ctrl and Super with the key T.
bool is_ctrl_super_t(std::string_view shortcut);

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

// The label of a shortcut for people: its canonical parts as the catalogue names them in the
// language, joined by "+" (by nothing on macOS, where the keys are symbols; Super is the
// Windows key on Windows).
std::string shortcut_label(std::string_view accelerator, std::string_view language, ipc::HostOs os);

// The registration with the shell's global-shortcut facility.
//
// Threads: plan_registration from any thread; register_toggle_shortcut and
// unregister_toggle_shortcut on the main thread only.
namespace plugin {

// The canonical text this process has registered, under its own lock.
using RegisteredShortcut = tavo_core::Guarded<std::optional<std::string>>;

// What to do with one requested text.
struct RegistrationPlan {
  enum class Kind { unchanged, empty, invalid, register_ };
  Kind kind = Kind::empty;
  std::string canonical;  // register_
};
RegistrationPlan plan_registration(const std::optional<std::string>& registered, std::string_view requested,
                                   const ShortcutFacility& facility);

// Plans the request and carries it out: an empty or invalid text takes the registered shortcut
// away, a new one replaces it with `on_key` as its handler. The record of the outcome, its
// accelerator the text as requested.
HotkeyRecord register_toggle_shortcut(ShortcutFacility& facility, RegisteredShortcut& registered,
                                      const std::string& accelerator, const std::function<void(bool pressed)>& on_key);
// Takes the registered combination, if any, away from the facility (a failure is logged and
// the text counts as unregistered).
void unregister_toggle_shortcut(ShortcutFacility& facility, RegisteredShortcut& registered);

}  // namespace plugin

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
