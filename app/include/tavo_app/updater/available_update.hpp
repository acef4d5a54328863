#pragma once
// The version of an update on offer (none when there is none), and the install command's
// wording of "nothing downloaded yet".
//
// Threads: the slot may be written from any thread at once (the check loop, the check command
// and the update service); each replacement is atomic.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::updater {

class AvailableUpdateSlot {
 public:
  std::optional<std::string> get() const;

 private:
  friend bool set_available_update(AvailableUpdateSlot& slot, std::optional<std::string> version);
  mutable std::mutex mutex_;
  std::optional<std::string> version_;
};

// Stores the version; true when it differs from the one held (one present and one absent, or
// two texts that differ byte for byte). Of two writers of the same new value exactly one is
// told that it changed. A true answer makes the caller request a snapshot.
bool set_available_update(AvailableUpdateSlot& slot, std::optional<std::string> version);

// What the in-app updater's install step answers.
struct NothingDownloaded {};
using InstallStepResult = std::variant<std::monostate /* installed */, NothingDownloaded, std::string /* error */>;
using InstallStep = std::function<InstallStepResult()>;

// Runs the install step; "nothing downloaded" becomes the translated
// "settings.general.updates.notice.notDownloaded", every other error passes unchanged.
tavo_core::Result<void, std::string> update_not_downloaded_message(const InstallStep& install,
                                                                   const state::AppState& state);

}  // namespace tavo_app::updater
