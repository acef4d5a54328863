#include "tavo_app/tray/tray.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::surface::tray {

namespace {

using Item = TrayMenuItem;

void append_signature(const std::vector<Item>& items, std::string& out) {
  for (const auto& item : items) {
    switch (item.kind) {
      case Item::Kind::normal:
        out += "i:" + item.id;
        break;
      case Item::Kind::check:
        out += "c:" + item.id;
        break;
      case Item::Kind::separator:
        out += "-";
        break;
      case Item::Kind::submenu:
        out += "s:" + item.id + "[";
        append_signature(item.children, out);
        out += "]";
        break;
    }
    out += "|";
  }
}

tavo_core::Instant system_now() { return tavo_core::Instant::now(); }

// The desktop's colour scheme, where the desktop keeps one: light only when it asks for light.
bool desktop_prefers_light() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return false;
  const bool has_key = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!has_key) return false;
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  const bool light = g_strcmp0(scheme, "prefer-light") == 0;
  g_free(scheme);
  g_object_unref(settings);
  return light;
}

}  // namespace

std::string_view kind_name(TrayIconKind kind) {
  static constexpr std::array<std::string_view, 3> kNames = {"Idle", "Running", "Multi"};
  return kNames[static_cast<std::size_t>(kind)];
}

TrayInstallRequest build_install_request(const ipc::AppSnapshot& snapshot, tavo_core::Instant now, bool light) {
  const std::string language(settings::resolve_ui_language(snapshot.settings));
  TrayInstallRequest request;
  request.items = build_menu_items(snapshot, now, language);
  const std::size_t running = snapshot.timers.size();
  request.look.kind = running == 0 ? TrayIconKind::Idle : running == 1 ? TrayIconKind::Running : TrayIconKind::Multi;
  if (request.look.kind == TrayIconKind::Multi) request.look.dot_colors = timer_dot_colors(snapshot.timers);
  request.look.light = light;
  request.tooltip = status_tooltip(snapshot.timers, running_minutes_total(snapshot.today, now), now, language);
  request.label = status_label(snapshot.timers, snapshot.settings.tray_label, now, language);
  request.window_title = status_window_title(snapshot.timers, now, language);
  return request;
}

std::string menu_signature(const std::vector<TrayMenuItem>& items) {
  std::string out;
  append_signature(items, out);
  return out;
}

tavo_core::Instant next_minute_tick(std::span<const tavo_core::Instant> starts, tavo_core::Instant now,
                                    tavo_core::Instant initial) {
  tavo_core::Instant result = initial;
  for (const auto& start : starts) {
    std::int64_t elapsed = now.unix_seconds() - start.unix_seconds();
    if (now.nanos() < start.nanos()) --elapsed;
    if (elapsed < 1) elapsed = 0;
    const std::optional<tavo_core::Instant> tick = start.plus_seconds((elapsed / 60 + 1) * 60);
    if (tick && *tick < result) result = *tick;
  }
  return result;
}

std::chrono::seconds retry_delay(std::uint32_t attempt) {
  static constexpr std::array<int, 5> kSeconds = {2, 5, 10, 30, 60};
  return std::chrono::seconds(kSeconds[std::min<std::size_t>(attempt, kSeconds.size() - 1)]);
}

void perform_action(const TrayAction& action, TrayActionTargets& targets) {
  using Kind = TrayAction::Kind;
  const auto panel = [&targets](PanelEvent::Kind kind, ipc::PanelHideReason hide = ipc::PanelHideReason::other) {
    PanelEvent event;
    event.kind = kind;
    event.reason = ShowReason::Menu;
    event.hide_reason = hide;
    targets.dispatch_panel(event);
  };
  switch (action.kind) {
    case Kind::Open:
      panel(PanelEvent::Kind::Toggle);
      return;
    case Kind::ShowRunning:
      panel(PanelEvent::Kind::Ensure);
      return;
    case Kind::Stop:
      targets.stop_timer(action.id);
      return;
    case Kind::StopAll:
      targets.stop_all_timers();
      return;
    case Kind::Start: {
      ipc::StartTimerRequest request;
      request.project_id = action.id;
      request.mode = action.mode;
      request.backdate_to_untracked = action.backdate;
      request.source = orchestrator::timers::StartSource::tray;
      targets.start_timer(std::move(request));
      return;
    }
    case Kind::AssignMeetings:
      targets.open_overlay(ipc::PanelOverlay::assign_meetings);
      return;
    case Kind::TimeEntry:
      targets.open_overlay(ipc::PanelOverlay::manual_entry);
      return;
    case Kind::Reports:
      panel(PanelEvent::Kind::Hide, ipc::PanelHideReason::open_reports);
      targets.open_reports_window();
      return;
    case Kind::Settings:
      panel(PanelEvent::Kind::Hide, ipc::PanelHideReason::open_settings);
      targets.open_settings_window();
      return;
    case Kind::Quit:
      panel(PanelEvent::Kind::Hide, ipc::PanelHideReason::quit);
      targets.quit_app();
      return;
    case Kind::ToggleMiniTimer:
      targets.toggle_mini_timer();
      return;
  }
}

bool tray_theme_is_light() {
  if (const char* value = std::getenv("TAVO_TRAY_THEME"); value && g_utf8_validate(value, -1, nullptr)) {
    return g_ascii_strcasecmp(value, "light") == 0;
  }
  return desktop_prefers_light();
}

std::shared_ptr<Tray> Tray::create(std::shared_ptr<TrayHost> host, std::shared_ptr<TrayIconBackend> backend,
                                   std::shared_ptr<TrayActionTargets> targets, Clock clock,
                                   std::function<bool()> light) {
  if (!clock) clock = system_now;
  if (!light) light = tray_theme_is_light;
  return std::shared_ptr<Tray>(
      new Tray(std::move(host), std::move(backend), std::move(targets), std::move(clock), std::move(light)));
}

Tray::Tray(std::shared_ptr<TrayHost> host, std::shared_ptr<TrayIconBackend> backend,
           std::shared_ptr<TrayActionTargets> targets, Clock clock, std::function<bool()> light)
    : host_(std::move(host)),
      backend_(std::move(backend)),
      targets_(std::move(targets)),
      clock_(std::move(clock)),
      light_(std::move(light)) {}

TrayInstallRequest Tray::request_now() const {
  const auto snapshot = host_->kept_snapshot();
  return build_install_request(*snapshot, clock_(), light_());
}

void Tray::store(State& state, TrayInstallRequest&& request) {
  state.signature = menu_signature(request.items);
  state.items = std::move(request.items);
  state.dot_colors = std::move(request.look.dot_colors);
  state.light = request.look.light;
  state.kind = request.look.kind;
  state.tooltip = std::move(request.tooltip);
  state.label = std::move(request.label);
}

bool Tray::install_tray() {
  if (registered()) return true;
  TrayInstallRequest request = request_now();
  host_->set_panel_title(request.window_title);
  return register_tray(std::move(request), 0);
}

bool Tray::register_tray(TrayInstallRequest request, std::uint32_t attempt) {
  if (backend_->install(request)) {
    {
      std::lock_guard lock(mutex_);
      state_.registered = true;
      store(state_, std::move(request));
    }
    if (attempt > 0) tavo_core::log::info(kLogTarget, "Windows tray registered on retry {}", attempt);
    host_->set_tray_available(true);
    return true;
  }
  if (attempt == 0) host_->set_tray_available(false);
  const std::chrono::seconds delay = retry_delay(attempt);
  tavo_core::log::warn(kLogTarget, "Windows tray not registered — window behaviour; retry {} in {}s", attempt + 1,
                       delay.count());
  retry_registration_later(delay, attempt + 1);
  return false;
}

void Tray::retry_registration_later(std::chrono::seconds delay, std::uint32_t attempt) {
  host_->post_after(delay, [weak = weak_from_this(), attempt] {
    auto self = weak.lock();
    if (!self || self->torn_down_.load() || self->registered()) return;
    self->register_tray(self->request_now(), attempt);
  });
}

void Tray::schedule_refresh() {
  auto queued = host_->post_to_main([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->refresh_tray();
  });
  if (!queued) tavo_core::log::debug(kLogTarget, "tray update not scheduled: {}", queued.error());
}

void Tray::refresh_tray() {
  TrayInstallRequest request = request_now();
  host_->set_panel_title(request.window_title);
  std::lock_guard lock(mutex_);
  if (!state_.registered) return;

  const std::string signature = menu_signature(request.items);
  if (signature != state_.signature) {
    tavo_core::log::debug(kLogTarget, "tray: menu rebuilt ({} entries)", flatten_items(request.items).size());
    // Only a menu that was built is the one shown: a failed build keeps the old signature and
    // items, so the next refresh tries the rebuild again.
    if (backend_->set_menu(request.items)) {
      state_.signature = signature;
      state_.items = request.items;
    }
  } else if (request.items != state_.items) {
    tavo_core::log::debug(kLogTarget, "tray: menu texts updated in place");
    backend_->update_items_in_place(state_.items, request.items);
    state_.items = request.items;
  }

  const TrayIconLook& look = request.look;
  const std::uint32_t last_size = backend_->last_icon_size();
  const bool picture = (last_size != 0 && last_size != backend_->icon_size()) || !state_.dot_colors ||
                       state_.kind != look.kind || state_.light != look.light || *state_.dot_colors != look.dot_colors;
  const bool tooltip = request.tooltip != state_.tooltip;
  if (picture) tavo_core::log::debug(kLogTarget, "tray: icon {} ({} dot(s))", kind_name(look.kind), look.dot_colors.size());
  if (request.label != state_.label) {
    tavo_core::log::debug(kLogTarget, "tray: label \"{}\"", request.label);
    backend_->set_label(request.label);
  }
  if (picture) backend_->set_icon(look);
  if (tooltip) backend_->set_tooltip(request.tooltip);
  state_.dot_colors = look.dot_colors;
  state_.light = look.light;
  state_.kind = look.kind;
  state_.tooltip = std::move(request.tooltip);
  state_.label = std::move(request.label);
}

void Tray::teardown_tray() {
  torn_down_.exchange(true);
  teardown::timed_step("Windows tray icon", [this] { backend_->remove(); });
  std::lock_guard lock(mutex_);
  state_.registered = false;
}

void Tray::on_menu_item(const std::string& id) {
  const std::optional<TrayAction> action = parse_menu_id(id);
  if (!action) return;
  if (id.starts_with("m:") || id == "mini-timer") {
    // A click flips the native mark; the stored items say what the state is.
    (void)host_->post_to_main([weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      std::vector<TrayMenuItem> items;
      {
        std::lock_guard lock(self->mutex_);
        items = self->state_.items;
      }
      self->backend_->sync_check_items(items);
    });
  }
  tavo_core::log::info(kLogTarget, "tray menu: {}", action_text(*action));
  perform_action(*action, *targets_);
}

bool Tray::registered() const {
  std::lock_guard lock(mutex_);
  return state_.registered;
}

}  // namespace tavo_app::surface::tray
