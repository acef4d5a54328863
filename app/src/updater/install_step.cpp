#include "tavo_app/updater/install_step.hpp"

#include <algorithm>

#include "tavo_core/log.hpp"

namespace tavo_app::services::updater::in_app {

namespace {

constexpr std::string_view kInstallLogTarget = "tavo_app::services::updater::in_app";

}  // namespace

PendingUpdate& pending_update() {
  static PendingUpdate slot;
  return slot;
}

tavo_app::updater::InstallStepResult install_staged_update(PendingUpdate& slot, const InstallStepInputs& inputs) {
  auto lock = slot.lock();
  const auto* ready = std::get_if<PendingUpdate::Ready>(&slot.state_locked());
  if (ready == nullptr) return tavo_app::updater::NothingDownloaded{};
  if (inputs.main_dirty || inputs.panel_dirty) return inputs.translate("settings.general.updates.notice.finishDraft");
  auto running = inputs.running_entries();
  if (!running) return std::move(running).error();
  for (const auto& entry : *running) {
    if (!entry.start_time) continue;
    const auto& confirmed = inputs.confirmed_timer_ids;
    if (std::find(confirmed.begin(), confirmed.end(), entry.id) == confirmed.end())
      return inputs.translate("settings.general.updates.notice.unconfirmedTimers");
  }
  auto installed = inputs.install(ready->release, ready->bytes);
  if (installed) return std::monostate{};
  const auto text = installed.error().text();
  tavo_core::log::warn(kInstallLogTarget, "update {} could not be installed: {}", ready->version, text);
  return text;
}

}  // namespace tavo_app::services::updater::in_app
