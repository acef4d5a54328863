#include "tavo_app/updater/available_update.hpp"

#include "tavo_app/state/app_state.hpp"

namespace tavo_app::updater {

std::optional<std::string> AvailableUpdateSlot::get() const {
  std::lock_guard lock(mutex_);
  return version_;
}

bool set_available_update(AvailableUpdateSlot& slot, std::optional<std::string> version) {
  std::lock_guard lock(slot.mutex_);
  const bool changed = slot.version_ != version;
  slot.version_ = std::move(version);
  return changed;
}

tavo_core::Result<void, std::string> update_not_downloaded_message(const InstallStep& install,
                                                                   const state::AppState& state) {
  InstallStepResult result = install();
  if (std::holds_alternative<NothingDownloaded>(result)) {
    return tavo_core::err(state.translate_with_args("settings.general.updates.notice.notDownloaded"));
  }
  if (auto* error = std::get_if<std::string>(&result)) return tavo_core::err(std::move(*error));
  return {};
}

}  // namespace tavo_app::updater
