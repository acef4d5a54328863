#pragma once
// The tray in the running program: the icon registered at set-up, the snapshot it shows kept
// from every snapshot the desktop surface applies (read once there, handed on shared), a
// refresh at every displayed minute from the thread "tavo-tray-tick", and the chosen items
// carried out through the panel and the surface actions.
//
// Threads: start and teardown run on the main thread; `apply_snapshot` and `wake_ticker` on
// any other thread, and they, like the tick thread, only queue work for the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tavo_app/tray/background.hpp"
#include "tavo_app/tray/tray.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::state {
class AppState;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}

namespace tavo_app::surface::tray::win {
class ShellTrayIcon;
}

namespace tavo_app::windows {

// Keeps the latest snapshot the tray was handed (a placeholder before the first), and the
// panel theme as last read off the main thread (the desktop's setting is read from its files).
class KeptSnapshot {
 public:
  KeptSnapshot();
  std::shared_ptr<const ipc::AppSnapshot> get() const;
  // Keeps the snapshot unless a later one (by revision) is kept already; true when kept.
  bool keep(std::shared_ptr<const ipc::AppSnapshot> snapshot);
  bool light() const { return light_.load(); }
  // Reads the theme again (surface::tray::tray_theme_is_light). Not on the main thread.
  void read_theme();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ipc::AppSnapshot> snapshot_;
  std::atomic<bool> light_{false};
};

// The thread "tavo-tray-tick" running the tray tick loop: at every displayed minute (plus
// 150 ms) it refreshes the tray, then runs `minute` (the panel and the mini timer's minute
// steps, on that thread); a snapshot whose running timers started at other moments wakes it
// to work the wait out again.
class TrayTicker {
 public:
  TrayTicker(std::shared_ptr<KeptSnapshot> kept, std::weak_ptr<surface::tray::Tray> tray,
             std::function<void()> minute = {});
  ~TrayTicker();
  // Any thread.
  void wake();
  // Ends the loop and waits for its thread; the main thread at teardown.
  void stop();

 private:
  std::shared_ptr<surface::TickChannel> channel_;
  tavo_core::NamedThread thread_;
};

class ProgramTray {
 public:
  struct Deps {
    std::shared_ptr<shell::ShellControl> shell;
    std::shared_ptr<runtime::Runtime> runtime;
    std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;  // may be null
    // Each timed minute after the tray's own refresh (the tick thread); may be empty.
    std::function<void()> minute;
  };

  // Registers the icon (retrying on its schedule when refused) and starts the tick thread.
  static std::shared_ptr<ProgramTray> start(Deps deps);
  // The teardown step "tray": no retry after it, the icon removed, the ticks ended.
  void teardown();

  // A snapshot to show: kept unless a newer one is kept already (then nothing changes), the
  // panel theme read again and a refresh scheduled. Reads the desktop's files: never on the
  // main thread.
  void apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot);
  // The running timers' start moments changed: the tick thread works its wait out again.
  void wake_ticker();

  const std::shared_ptr<surface::tray::Tray>& tray() const { return tray_; }
  std::shared_ptr<const ipc::AppSnapshot> kept_snapshot() const { return kept_->get(); }
  surface::tray::win::ShellTrayIcon& icon() const { return *icon_; }

 private:
  ProgramTray() = default;

  std::shared_ptr<KeptSnapshot> kept_;
  std::shared_ptr<surface::tray::win::ShellTrayIcon> icon_;
  std::shared_ptr<surface::tray::Tray> tray_;
  std::unique_ptr<TrayTicker> ticker_;
};

}  // namespace tavo_app::windows
