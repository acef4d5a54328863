#pragma once
// How this installation gets its updates, what the snapshot shows of it, and when the
// background check is due. Pure but for the slot's lock; any thread.

#include <optional>
#include <string_view>

#include "norr_plugin_updater/updater.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/updater/available_update.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_app::services::updater {

using UpdateChannel = ipc::UpdateChannel;

// An AppImage updates itself; any other package comes with its package manager ("none"), which
// wins over the probe build; the probe build and a configuration without a usable updater
// section are "notConfigured".
UpdateChannel availability(const context::ContextConfig& config, norr_plugin_updater::BundleType bundle_type,
                           variant::BuildVariant variant);

// The loop's due rule: off means never; a planned next check decides when there is one; else
// 60 s after the start, or 24 h after the last success when that is later and not in the future.
bool check_due(bool automatic_check, tavo_core::Instant now, tavo_core::Instant started_at,
               std::optional<tavo_core::Instant> last_update_check_at, std::optional<tavo_core::Instant> next_check);

// The snapshot's update facts: the channel, whether a check may be asked for (in-app only) and
// the slot's version (in-app only).
snapshot::UpdateFacts snapshot_state(UpdateChannel channel, const tavo_app::updater::AvailableUpdateSlot& slot);

}  // namespace tavo_app::services::updater
