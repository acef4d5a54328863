#pragma once
// The modal-dialog count of the panel around every native dialog of the alert channel.

#include <cstdint>

#include "tavo_app/alerts/channel.hpp"

namespace tavo_app::orchestrator::alerts {

// +1 before a dialog shows, -1 when it is answered, so that the panel does not hide while a
// dialog has the focus and several dialogs keep it held until the last one closes. Nothing
// before the window surfaces exist.
void hold_panel(AlertShell& shell, std::int32_t amount);

}  // namespace tavo_app::orchestrator::alerts
