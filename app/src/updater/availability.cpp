#include "tavo_app/updater/availability.hpp"

#include "tavo_app/updater/read_config.hpp"

namespace tavo_app::services::updater {

UpdateChannel availability(const context::ContextConfig& config, norr_plugin_updater::BundleType bundle_type,
                           variant::BuildVariant variant) {
  if (bundle_type != norr_plugin_updater::BundleType::appimage) return UpdateChannel::none;
  if (variant == variant::BuildVariant::probe) return UpdateChannel::not_configured;
  return tavo_app::updater::read_config(config) ? UpdateChannel::in_app : UpdateChannel::not_configured;
}

bool check_due(bool automatic_check, tavo_core::Instant now, tavo_core::Instant started_at,
               std::optional<tavo_core::Instant> last_update_check_at, std::optional<tavo_core::Instant> next_check) {
  if (!automatic_check) return false;
  if (next_check) return now >= *next_check;
  auto due = started_at.plus_seconds(60);
  if (last_update_check_at && *last_update_check_at <= now) {
    const auto after_last = last_update_check_at->plus_seconds(86'400);
    if (after_last && (!due || *after_last > *due)) due = after_last;
  }
  return due && now >= *due;
}

snapshot::UpdateFacts snapshot_state(UpdateChannel channel, const tavo_app::updater::AvailableUpdateSlot& slot) {
  const bool in_app = channel == UpdateChannel::in_app;
  return snapshot::UpdateFacts{channel, in_app, in_app ? slot.get() : std::nullopt};
}

}  // namespace tavo_app::services::updater
