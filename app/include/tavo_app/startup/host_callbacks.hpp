#pragma once
// The callbacks through which the window and tray layer reach the application: the event sink
// (the panel's visibility, the application in front when the panel opens, incoming tavo://
// links, a fresh snapshot). It holds the application state weakly: a call that arrives after
// the state is gone does nothing, or answers none.
//
// Threads: every member may be called from any thread (the main thread, the panel dispatch);
// none waits for the main thread. The state's lock is held only for the few field writes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavo_app/ipc/snapshot.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::host {

class AppEventSink {
 public:
  // Carries a tavo:// link out on the state (parse, check, confirm, act).
  using LinkHandler = std::function<void(const std::shared_ptr<state::AppState>&, const std::string& link)>;

  AppEventSink(std::weak_ptr<state::AppState> state, LinkHandler handle_link);

  // Records whether the panel shows (hiding it also ends the onboarding set-up it may show
  // again) and asks for a snapshot without the data-changed flag.
  void panel_visibility_changed(bool visible) const;
  // The application in front as the foreground tracker sees it (none while the tracker is not
  // available), kept as the last one seen when the panel opened.
  std::optional<ipc::ForegroundApp> current_foreground_app() const;
  // A tavo:// link that reached the running application, after the panel was hidden.
  void open_link(const std::string& link) const;
  // Asks for a fresh snapshot.
  void request_snapshot() const;

 private:
  std::weak_ptr<state::AppState> state_;
  LinkHandler handle_link_;
};

}  // namespace tavo_app::host
