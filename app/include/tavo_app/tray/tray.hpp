#pragma once
// The tray icon kept in step with the application: registered at start and retried on a
// schedule while the desktop refuses it, refreshed from every kept snapshot and every displayed
// minute (the native menu rebuilt only when its structure changed, texts and marks otherwise
// changed in place, the picture and the tooltip replaced only when they differ), the chosen
// menu item carried out, and the icon removed at shutdown.
//
// Threads: `schedule_refresh` and `registered` may be called from any thread; everything else
// runs on the main thread, where the icon and its menu live.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/tray/menu.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::surface::tray {

enum class TrayIconKind : std::uint8_t { Idle = 0, Running = 1, Multi = 2 };
// "Idle", "Running" or "Multi".
std::string_view kind_name(TrayIconKind kind);

// What the picture is drawn from.
struct TrayIconLook {
  std::vector<std::uint32_t> dot_colors;  // one per running timer, only for Multi
  bool light = false;                     // a light panel behind the icon
  TrayIconKind kind = TrayIconKind::Idle;
  friend bool operator==(const TrayIconLook&, const TrayIconLook&) = default;
};

// Everything the tray shows, built from one snapshot at one moment.
struct TrayInstallRequest {
  std::vector<TrayMenuItem> items;
  TrayIconLook look;
  std::string tooltip;
  std::string label;         // the text beside the icon, where the panel has room for one
  std::string window_title;  // given to the panel window
};

TrayInstallRequest build_install_request(const ipc::AppSnapshot& snapshot, tavo_core::Instant now, bool light);

// The menu's structure: kinds and ids in order ("i:open|-|s:more[c:m:12|]|"); texts and flags
// do not enter it.
std::string menu_signature(const std::vector<TrayMenuItem>& items);

// The first moment after `now` at which the whole minutes since one of the starts grow, or
// `initial` when that comes first.
tavo_core::Instant next_minute_tick(std::span<const tavo_core::Instant> starts, tavo_core::Instant now,
                                    tavo_core::Instant initial);

// The wait before the attempt after failed attempt `attempt`: 2, 5, 10, 30, then 60 s.
std::chrono::seconds retry_delay(std::uint32_t attempt);

// The icon in the desktop's notification area, as the tray drives it. Main thread only.
class TrayIconBackend {
 public:
  virtual ~TrayIconBackend() = default;
  // Registers the icon with the request's menu, picture and tooltip; false when none is
  // installed afterwards (each reason logged).
  virtual bool install(const TrayInstallRequest& request) = 0;
  // A new native menu from the items; false, logged, when it cannot be built (the old stays).
  virtual bool set_menu(const std::vector<TrayMenuItem>& items) = 0;
  // Brings the texts and flags of the native items in line where `next` differs from `previous`.
  virtual void update_items_in_place(const std::vector<TrayMenuItem>& previous,
                                     const std::vector<TrayMenuItem>& next) = 0;
  // Sets the native check marks from the items.
  virtual void sync_check_items(const std::vector<TrayMenuItem>& items) = 0;
  // Draws the picture of the look at the current size and shows it (none when it cannot be made).
  virtual void set_icon(const TrayIconLook& look) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_label(const std::string& text) = 0;
  // The side the picture should have now, and the side of the picture made last (0 before).
  virtual std::uint32_t icon_size() const = 0;
  virtual std::uint32_t last_icon_size() const = 0;
  // Takes the icon out of the notification area.
  virtual void remove() = 0;
};

// What the tray needs of the rest of the application.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // The snapshot the surfaces keep (any thread; never null).
  virtual std::shared_ptr<const ipc::AppSnapshot> kept_snapshot() const = 0;
  // Main thread: the panel window's title (changed only when it differs).
  virtual void set_panel_title(const std::string& title) = 0;
  // Main thread: whether the tray can be used, so the panel can fall back to window behaviour.
  virtual void set_tray_available(bool available) = 0;
  // Any thread: queues the work for the main thread through the shell's main-thread port;
  // the refusal's text.
  virtual tavo_core::Result<void, std::string> post_to_main(std::function<void()> work) = 0;
  // Main thread: queues `work` for the main thread once `delay` has passed, by a timer of the
  // runtime (a refused queueing is ignored).
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// What the chosen menu items do to the rest of the application. Main thread; no operation
// waits for work it starts.
class TrayActionTargets {
 public:
  virtual ~TrayActionTargets() = default;
  virtual void dispatch_panel(const PanelEvent& event) = 0;
  // Shows the panel (for the menu) and asks its page for the overlay.
  virtual void open_overlay(ipc::PanelOverlay kind) = 0;
  // The surface actions (run off the main thread; a failure is logged with the label).
  virtual void stop_timer(std::string entry_id) = 0;
  virtual void stop_all_timers() = 0;
  virtual void start_timer(ipc::StartTimerRequest request) = 0;
  virtual void open_reports_window() = 0;
  virtual void open_settings_window() = 0;
  virtual void quit_app() = 0;
  // Switches the mini timer on or off, on the runtime's blocking pool.
  virtual void toggle_mini_timer() = 0;
};

// Carries the action out.
void perform_action(const TrayAction& action, TrayActionTargets& targets);

// Whether the tray should use the light-panel look: `TAVO_TRAY_THEME` when it is set and
// well-formed ("light" in any case is light, every other value dark); otherwise the desktop's
// colour scheme (light only when it asks for light; unreadable counts as dark).
bool tray_theme_is_light();

class Tray : public std::enable_shared_from_this<Tray> {
 public:
  using Clock = std::function<tavo_core::Instant()>;

  // `light` answers tray_theme_is_light unless the caller gives its own; the clock is the
  // system's unless given.
  static std::shared_ptr<Tray> create(std::shared_ptr<TrayHost> host, std::shared_ptr<TrayIconBackend> backend,
                                      std::shared_ptr<TrayActionTargets> targets, Clock clock = {},
                                      std::function<bool()> light = {});

  // The first registration at set-up; true when the icon is registered.
  bool install_tray();
  // One registration attempt; a failure schedules the next on the retry schedule.
  bool register_tray(TrayInstallRequest request, std::uint32_t attempt);
  // Queues refresh_tray for the main thread. Any thread.
  void schedule_refresh();
  // Brings the icon in line with the kept snapshot at the current time.
  void refresh_tray();
  // Marks the tray gone (no retry runs after it) and removes the icon.
  void teardown_tray();
  // A chosen menu item, by its id.
  void on_menu_item(const std::string& id);
  // Whether the icon is registered. Any thread.
  bool registered() const;

 private:
  // Queues the given registration attempt after the delay, unless the tray is gone or
  // registered by then.
  void retry_registration_later(std::chrono::seconds delay, std::uint32_t attempt);
  struct State {
    bool registered = false;
    std::string signature;
    std::vector<TrayMenuItem> items;
    std::string tooltip;
    std::string label;
    std::optional<std::vector<std::uint32_t>> dot_colors;
    bool light = false;
    TrayIconKind kind = TrayIconKind::Idle;
  };

  Tray(std::shared_ptr<TrayHost> host, std::shared_ptr<TrayIconBackend> backend,
       std::shared_ptr<TrayActionTargets> targets, Clock clock, std::function<bool()> light);
  TrayInstallRequest request_now() const;
  void store(State& state, TrayInstallRequest&& request);

  std::shared_ptr<TrayHost> host_;
  std::shared_ptr<TrayIconBackend> backend_;
  std::shared_ptr<TrayActionTargets> targets_;
  Clock clock_;
  std::function<bool()> light_;
  std::atomic<bool> torn_down_{false};
  mutable std::mutex mutex_;
  State state_;
};

}  // namespace tavo_app::surface::tray
