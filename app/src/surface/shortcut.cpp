#include "tavo_app/surface/shortcut.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <future>
#include <vector>

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"

namespace tavo_app::surface {

namespace {

using tavo_core::unicode::ascii_lower;
using tavo_core::unicode::trim;

std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

// Code points, not bytes: continuation bytes are not counted.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::filesystem::path without_trailing_separator(const std::filesystem::path& p) {
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string toggle_command_line(const std::optional<std::filesystem::path>& executable,
                                const std::optional<std::string>& path_variable) {
  if (!executable) return "tavo --toggle";
  const std::filesystem::path folder = executable->parent_path();
  const std::string quoted = fmt::format("\"{}\" --toggle", executable->string());
  if (folder.empty() || !path_variable) return quoted;
  const auto wanted = without_trailing_separator(folder);
  std::size_t start = 0;
  for (;;) {
    const auto colon = path_variable->find(':', start);
    const std::string entry = path_variable->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!entry.empty() && without_trailing_separator(entry) == wanted) {
      const std::string stem = executable->has_filename() ? executable->stem().string() : std::string("tavo");
      return fmt::format("{} --toggle", stem);
    }
    if (colon == std::string::npos) return quoted;
    start = colon + 1;
  }
}

std::string toggle_command_line() {
  auto executable = zarvo_graph::app_registry::registration_executable();
  const char* path = std::getenv("PATH");
  return toggle_command_line(executable ? std::optional<std::filesystem::path>(*executable) : std::nullopt,
                             path ? std::optional<std::string>(path) : std::nullopt);
}

tavo_core::Result<ipc::HotkeyState, std::string> apply_toggle_shortcut(ToggleShortcut& shortcut,
                                                                       const std::string& accelerator) {
  return shortcut.apply(accelerator);
}

void apply_stored_toggle_shortcut(ToggleShortcut& shortcut, const std::string& accelerator) {
  auto applied = apply_toggle_shortcut(shortcut, accelerator);
  if (!applied) return;
  tavo_core::log::info(shortcut::kLogTarget, "toggle shortcut: {} {}", diagnostic(applied->status),
                       applied->message.value_or(""));
}

namespace shortcut {

namespace {

std::optional<std::string_view> canonical_modifier(std::string_view word) {
  if (word == "alt" || word == "option") return "alt";
  if (word == "ctrl" || word == "control") return "ctrl";
  if (word == "shift") return "shift";
  for (std::string_view s : {"super", "meta", "cmd", "command", "cmdorctrl", "cmdorcontrol", "commandorctrl", "commandorcontrol"})
    if (word == s) return "super";
  return std::nullopt;
}

enum Modifier { ctrl = 0, alt = 1, shift = 2, super = 3 };
constexpr std::string_view kModifierNames[] = {"Ctrl", "Alt", "Shift", "Super"};

std::optional<Modifier> modifier_of(const std::string& lower) {
  for (std::string_view s : {"ctrl", "control", "strg", "cmdorctrl", "commandorcontrol"})
    if (lower == s) return ctrl;
  for (std::string_view s : {"alt", "opt", "option", "altgr"})
    if (lower == s) return alt;
  for (std::string_view s : {"shift", "umschalt"})
    if (lower == s) return shift;
  for (std::string_view s : {"super", "win", "cmd", "command", "meta", "logo"})
    if (lower == s) return super;
  return std::nullopt;
}

}  // namespace

bool is_ctrl_super_t(std::string_view shortcut) {
  std::vector<std::string_view> modifiers;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (start <= shortcut.size()) {
    const auto plus = shortcut.find('+', start);
    const auto end = plus == std::string_view::npos ? shortcut.size() : plus;
    std::string piece = tavo_core::unicode::ascii_lower(tavo_core::unicode::trim(shortcut.substr(start, end - start)));
    start = end + 1;
    if (piece.empty()) {
      if (plus == std::string_view::npos) break;
      continue;
    }
    if (auto modifier = canonical_modifier(piece)) {
      if (std::find(modifiers.begin(), modifiers.end(), *modifier) == modifiers.end()) modifiers.push_back(*modifier);
    } else {
      while (piece.rfind("key", 0) == 0) piece.erase(0, 3);
      key = piece;  // the last key counts
    }
    if (plus == std::string_view::npos) break;
  }
  std::sort(modifiers.begin(), modifiers.end());
  return key && *key == "t" && modifiers == std::vector<std::string_view>{"ctrl", "super"};
}

std::string normalize_accelerator(std::string_view text) {
  bool present[4] = {false, false, false, false};
  std::optional<std::string> key;
  for (std::string_view raw : split_plus(text)) {
    const std::string_view part = trim(raw);
    if (part.empty()) continue;
    if (auto modifier = modifier_of(ascii_lower(part))) {
      present[*modifier] = true;
      continue;
    }
    key = characters(part) == 1 && part.size() == 1 && part[0] >= 'a' && part[0] <= 'z'
              ? std::string(1, static_cast<char>(part[0] - 'a' + 'A'))
              : std::string(part);
  }
  std::string out;
  for (int m = ctrl; m <= super; ++m) {
    if (!present[m]) continue;
    if (!out.empty()) out += '+';
    out += kModifierNames[m];
  }
  if (key) {
    if (!out.empty()) out += '+';
    out += *key;
  }
  return out;
}

bool is_complete_accelerator(std::string_view text) {
  const std::string canonical = normalize_accelerator(text);
  if (canonical.empty()) return false;
  const auto parts = split_plus(canonical);
  if (parts.size() < 2) return false;
  for (std::string_view name : kModifierNames)
    if (parts.back() == name) return false;
  return true;
}

std::string register_error_reason(std::string_view error) {
  const std::string lower = ascii_lower(error);
  if (lower.find("unable to register") != std::string::npos || lower.find("already registered") != std::string::npos)
    return "settings.general.shortcut.reason.conflict";
  return "settings.general.shortcut.reason.failed";
}

HotkeyRecord HotkeyRecord::make(std::string accelerator, ipc::HotkeyStatus status, HotkeyReason reason) {
  HotkeyRecord record;
  record.accelerator = std::move(accelerator);
  if (status == ipc::HotkeyStatus::active_portal && reason.kind == HotkeyReason::Kind::text && !reason.value.empty())
    record.trigger = reason.value;
  record.status = status;
  record.reason = std::move(reason);
  return record;
}

std::string shortcut_label(std::string_view accelerator, std::string_view language, ipc::HostOs os) {
  const ShortcutStyle style = os == ipc::HostOs::macos     ? ShortcutStyle::symbols
                              : os == ipc::HostOs::windows ? ShortcutStyle::windows_names
                                                           : ShortcutStyle::generic_names;
  return shortcut_display_text(normalize_accelerator(accelerator), style, language);
}

namespace plugin {

RegistrationPlan plan_registration(const std::optional<std::string>& registered, std::string_view requested,
                                   const ShortcutFacility& facility) {
  using Kind = RegistrationPlan::Kind;
  std::string canonical = normalize_accelerator(requested);
  if (canonical.empty()) return {Kind::empty, {}};
  if (!is_complete_accelerator(canonical) || !facility.parse(canonical)) return {Kind::invalid, {}};
  if (registered == canonical) return {Kind::unchanged, {}};
  return {Kind::register_, std::move(canonical)};
}

void unregister_toggle_shortcut(ShortcutFacility& facility, RegisteredShortcut& registered) {
  // Only the main thread registers, so nothing comes between the exchange and the call; the
  // lock is not held across the facility.
  auto previous = registered.exchange(std::nullopt);
  if (!previous) return;
  if (auto done = facility.unregister(*previous); !done)
    tavo_core::log::debug(kLogTarget, "unregister {}: {}", *previous, done.error());
}

HotkeyRecord register_toggle_shortcut(ShortcutFacility& facility, RegisteredShortcut& registered,
                                      const std::string& accelerator, const std::function<void(bool pressed)>& on_key) {
  using Kind = RegistrationPlan::Kind;
  const RegistrationPlan plan = plan_registration(registered.copy(), accelerator, facility);
  switch (plan.kind) {
    case Kind::unchanged:
      tavo_core::log::debug(kLogTarget, "toggle shortcut unchanged: {}", accelerator);
      return HotkeyRecord::make(accelerator, ipc::HotkeyStatus::active, {});
    case Kind::empty:
      unregister_toggle_shortcut(facility, registered);
      return HotkeyRecord::make(accelerator, ipc::HotkeyStatus::disabled, {});
    case Kind::invalid:
      // An invalid request also takes away the shortcut that worked.
      unregister_toggle_shortcut(facility, registered);
      tavo_core::log::warn(kLogTarget, "toggle shortcut invalid: {}", accelerator);
      return HotkeyRecord::make(accelerator, ipc::HotkeyStatus::rejected,
                                HotkeyReason::key("settings.general.shortcut.reason.invalid"));
    case Kind::register_:
      break;
  }
  unregister_toggle_shortcut(facility, registered);
  auto done = facility.register_shortcut(plan.canonical, on_key);
  if (!done) {
    tavo_core::log::warn(kLogTarget, "toggle shortcut {} rejected: {}", plan.canonical, done.error());
    return HotkeyRecord::make(accelerator, ipc::HotkeyStatus::rejected,
                              HotkeyReason::key(register_error_reason(done.error())));
  }
  *registered.lock() = plan.canonical;
  tavo_core::log::info(kLogTarget, "toggle shortcut registered: {}", plan.canonical);
  return HotkeyRecord::make(accelerator, ipc::HotkeyStatus::active, {});
}

}  // namespace plugin

struct GlobalToggleShortcut::Shared {
  explicit Shared(Options o)
      : options(std::move(o)), record(HotkeyRecord::make(options.stored, ipc::HotkeyStatus::disabled, {})) {}

  Options options;
  // The canonical text in force: written only on the main thread, read anywhere.
  plugin::RegisteredShortcut registered;
  tavo_core::Guarded<HotkeyRecord> record;
  // Operations waiting for the main thread, in the order of the calls. A call on the main
  // thread runs the ones before it first, so that it never overtakes them.
  tavo_core::Guarded<std::deque<std::function<void()>>> queue;

  // Main thread.
  void drain() {
    for (;;) {
      std::function<void()> operation;
      {
        auto waiting = queue.lock();
        if (waiting->empty()) return;
        operation = std::move(waiting->front());
        waiting->pop_front();
      }
      operation();
    }
  }

};

GlobalToggleShortcut::GlobalToggleShortcut(Options options) : shared_(std::make_shared<Shared>(std::move(options))) {}

tavo_core::Result<ipc::HotkeyState, std::string> GlobalToggleShortcut::apply(const std::string& requested) {
  const Options& options = shared_->options;
  std::string accelerator = requested;
  // A probe run beside the real installation leaves the real one's shortcut alone.
  if (options.probe_build && is_ctrl_super_t(accelerator)) accelerator = std::string(kTestShortcut);
  if (!options.facility->can_grab_keys()) {
    // The desktop's own shortcut settings can run the command line instead.
    *shared_->record.lock() =
        trim(accelerator).empty()
            ? HotkeyRecord::make(accelerator, ipc::HotkeyStatus::disabled, {})
            : HotkeyRecord::make(accelerator, ipc::HotkeyStatus::unavailable, HotkeyReason::text(options.command_line()));
    return state();
  }

  // The promise is shared with the operation, which may run after a wait that gave up.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  shared_->queue.lock()->push_back([shared = shared_, accelerator, done] {
    *shared->record.lock() =
        plugin::register_toggle_shortcut(*shared->options.facility, shared->registered, accelerator, shared->options.on_key);
    done->set_value();
  });
  if (options.facility->on_main_thread()) {
    shared_->drain();
    return state();
  }
  if (auto posted = options.facility->post([shared = shared_] { shared->drain(); }); !posted) {
    return tavo_core::err(std::move(posted).error());
  }
  if (finished.wait_for(options.wait_limit) != std::future_status::ready) {
    return tavo_core::err(std::string("the shell did not answer"));
  }
  return state();
}

ipc::HotkeyState GlobalToggleShortcut::state() const {
  const std::string language = shared_->options.language ? shared_->options.language() : std::string("en");
  return text::localized_hotkey_state(shared_->record.copy(), language);
}

std::optional<std::string> GlobalToggleShortcut::registered() const { return shared_->registered.copy(); }

}  // namespace shortcut
}  // namespace tavo_app::surface
