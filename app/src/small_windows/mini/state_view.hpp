#pragma once
// What the mini timer's page shows, built from the latest snapshot: the running timer (or
// several), or the project to continue with, and the texts in the interface language.

#include <span>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"

namespace tavo_app::surface::mini {

// One row per running timer in the snapshot's order, at most `limit`.
std::vector<ipc::MiniTimerRow> running_rows(std::span<const ipc::RunningTimer> timers, std::string_view language,
                                            tavo_core::Instant now, std::size_t limit);

// The view for the timers at `now`; `candidates` are the recent projects the panel knows, the
// first of them the one to continue with.
ipc::MiniTimerView build_state(std::span<const ipc::RunningTimer> timers, tavo_core::Instant now,
                               settings::TrayLabelMode mode, std::string_view language,
                               std::span<const ipc::MiniTimerProject> candidates);

// The same from a snapshot, its candidates from its recent projects and panel.
ipc::MiniTimerView build_state(const ipc::AppSnapshot& snapshot, tavo_core::Instant now);

// Copies the pill's `opens_down` (where its list unfolds) into the state.
void set_opens_down(ipc::MiniTimerView& state, bool opens_down);

}  // namespace tavo_app::surface::mini
