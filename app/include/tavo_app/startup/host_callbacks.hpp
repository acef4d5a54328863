#pragma once
// The callbacks through which the window and tray layer and the companion service reach the
// application: the event sink (the panel's visibility, the application in front when the
// panel opens, incoming tavo:// links, a fresh snapshot) and the companion's own secrets in
// the credential store. Both hold the application state weakly or not at all: a call that
// arrives after the state is gone does nothing, or answers none.
//
// Threads: every member may be called from any thread (the main thread, the panel dispatch);
// none waits for the main thread. The state's lock is held only for the few field writes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/secrets/secret_store.hpp"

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

// The companion's secrets, under its own service name.
class CompanionSecretStore {
 public:
  static constexpr std::string_view kService = "app.quabil.tavo.remote";

  explicit CompanionSecretStore(std::shared_ptr<secrets::SecretStore> store) : store_(std::move(store)) {}

  // Each is the store's own call and answer: a missing entry reads as none, removing one
  // that is missing succeeds.
  secrets::SecretResult<std::optional<std::string>> read(std::string_view account) const;
  secrets::SecretResult<void> write(std::string_view account, std::string_view secret) const;
  secrets::SecretResult<void> remove(std::string_view account) const;

 private:
  std::shared_ptr<secrets::SecretStore> store_;
};

}  // namespace tavo_app::host
