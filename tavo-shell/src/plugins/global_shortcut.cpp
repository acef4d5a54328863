#include "tavo_shell/plugins/global_shortcut.hpp"

#include <fmt/format.h>
#include <gdk/gdk.h>
#include <keybinder.h>

#include <algorithm>
#include <cctype>

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_shell::global_shortcut {

namespace {

using tavo_core::unicode::ascii_lower;
using tavo_core::unicode::trim;

std::optional<std::string_view> modifier_form(const std::string& lower) {
  if (lower == "ctrl" || lower == "control") return "<Control>";
  if (lower == "alt") return "<Alt>";
  if (lower == "shift") return "<Shift>";
  if (lower == "super") return "<Super>";
  return std::nullopt;
}

// The toolkit's key name of one key as accelerators write it.
std::optional<std::string> key_name(std::string_view key) {
  if (g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr) &&
      g_utf8_strlen(key.data(), static_cast<gssize>(key.size())) == 1) {
    // One character: its lower-case key ("t"); the grab covers both cases.
    const guint keyval = gdk_unicode_to_keyval(g_unichar_tolower(g_utf8_get_char(key.data())));
    const char* name = gdk_keyval_name(keyval);
    if (!name || (keyval & 0x01000000) != 0) return std::nullopt;  // no key of its own
    return std::string(name);
  }
  static const std::pair<std::string_view, std::string_view> aliases[] = {
      {"space", "space"},     {"enter", "Return"},       {"return", "Return"}, {"esc", "Escape"},
      {"escape", "Escape"},   {"tab", "Tab"},            {"backspace", "BackSpace"},
      {"delete", "Delete"},   {"del", "Delete"},         {"insert", "Insert"}, {"home", "Home"},
      {"end", "End"},         {"pageup", "Page_Up"},     {"pagedown", "Page_Down"},
      {"up", "Up"},           {"down", "Down"},          {"left", "Left"},     {"right", "Right"},
      {"arrowup", "Up"},      {"arrowdown", "Down"},     {"arrowleft", "Left"}, {"arrowright", "Right"},
  };
  const std::string lower = ascii_lower(key);
  for (const auto& [alias, name] : aliases)
    if (lower == alias) return std::string(name);
  // Other names as the toolkit knows them: F1 to F35, Print, Pause, ...
  const std::string written(key);
  if (gdk_keyval_from_name(written.c_str()) == GDK_KEY_VoidSymbol) return std::nullopt;
  return written;
}

}  // namespace

tavo_core::Result<std::string, std::string> keybinder_form(std::string_view accelerator) {
  std::string modifiers;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    const auto plus = accelerator.find('+', start);
    const auto end = plus == std::string_view::npos ? accelerator.size() : plus;
    const std::string_view part = trim(accelerator.substr(start, end - start));
    start = end + 1;
    if (!part.empty()) {
      if (auto modifier = modifier_form(ascii_lower(part))) {
        if (modifiers.find(*modifier) == std::string::npos) modifiers += *modifier;
      } else {
        if (key) return tavo_core::err(fmt::format("more than one key in {}", accelerator));
        key = key_name(part);
        if (!key) return tavo_core::err(fmt::format("unknown key {} in {}", part, accelerator));
      }
    }
    if (plus == std::string_view::npos) break;
  }
  if (!key) return tavo_core::err(fmt::format("no key in {}", accelerator));
  // A global grab of a plain key would take that key from every application.
  if (modifiers.empty()) return tavo_core::err(fmt::format("no modifier in {}", accelerator));
  return modifiers + *key;
}

struct GlobalShortcutPlugin::Binding : std::enable_shared_from_this<Binding> {
  Binding(App* a, std::string text, Handler h) : app(a), accelerator(std::move(text)), handler(std::move(h)) {}
  App* app = nullptr;
  std::string accelerator;
  Handler handler;
};

void GlobalShortcutPlugin::on_setup(App& app) {
  app_ = &app;
  // keybinder grabs on the X11 root window; on any other display it must not be started.
  available_ = keybinder_supported() != FALSE;
  // Once a process: every start of keybinder adds another event filter on the root window.
  static std::once_flag started;
  if (available_) std::call_once(started, keybinder_init);
  if (!available_) tavo_core::log::info("tavo_shell", "global shortcuts unavailable: this session is not X11");
}

bool GlobalShortcutPlugin::available() const { return available_; }

tavo_core::Result<void, std::string> GlobalShortcutPlugin::parse(std::string_view accelerator) const {
  auto form = keybinder_form(accelerator);
  if (!form) return tavo_core::err(std::move(form).error());
  return {};
}

tavo_core::Result<void, std::string> GlobalShortcutPlugin::register_shortcut(const std::string& accelerator,
                                                                             Handler handler) {
  if (!available_ || !app_) return tavo_core::err(std::string("global shortcuts need an X11 session"));
  auto form = keybinder_form(accelerator);
  if (!form) return tavo_core::err(std::move(form).error());
  auto binding = std::make_shared<Binding>(app_, accelerator, std::move(handler));
  std::lock_guard lock(mutex_);
  if (bindings_.count(*form)) return tavo_core::err(fmt::format("{} is already registered", accelerator));
  if (!keybinder_bind(form->c_str(), &GlobalShortcutPlugin::on_key, binding.get())) {
    return tavo_core::err(fmt::format("unable to register {}: another application holds the combination", accelerator));
  }
  bindings_.emplace(*form, std::move(binding));
  return {};
}

tavo_core::Result<void, std::string> GlobalShortcutPlugin::unregister(const std::string& accelerator) {
  auto form = keybinder_form(accelerator);
  std::lock_guard lock(mutex_);
  auto it = form ? bindings_.find(*form) : bindings_.end();
  if (it == bindings_.end()) return tavo_core::err(fmt::format("{} is not registered", accelerator));
  keybinder_unbind(it->first.c_str(), &GlobalShortcutPlugin::on_key);
  bindings_.erase(it);
  return {};
}

std::vector<std::string> GlobalShortcutPlugin::registered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [form, binding] : bindings_) out.push_back(binding->accelerator);
  return out;
}

void GlobalShortcutPlugin::on_key(const char*, void* data) {
  // The handler runs after keybinder's event filter has returned, so that it may register or
  // unregister combinations itself; a binding gone by then calls nothing.
  auto* bound = static_cast<Binding*>(data);
  std::weak_ptr<Binding> weak = bound->weak_from_this();
  bound->app->post([weak] {
    if (auto binding = weak.lock()) binding->handler(*binding->app, binding->accelerator, KeyState::pressed);
  });
}

void GlobalShortcutPlugin::on_run_event(App&, RunEvent& event) {
  if (event.kind != RunEventKind::exit) return;
  std::lock_guard lock(mutex_);
  for (const auto& [form, binding] : bindings_) keybinder_unbind(form.c_str(), &GlobalShortcutPlugin::on_key);
  bindings_.clear();
}

}  // namespace tavo_shell::global_shortcut
