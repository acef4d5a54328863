#pragma once
// The one producer of real snapshots: reads the application's live state through its
// sources, each under its own lock only to copy, and assembles a complete AppSnapshot. A
// build never fails; a failed store read is logged, leaves its part empty and shows the
// translated "common.loadError" as the panel's clientsError.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/snapshot/sources.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::snapshot {

inline constexpr std::string_view kLogTarget = "tavo_app::snapshot";
inline constexpr std::string_view kAppBuild = "\u2014";
inline constexpr const char* kSnapshotEvent = "tavo://snapshot";

// The builder the application state's publisher calls; it numbers, builds and emits.
class SnapshotBuilder {
 public:
  virtual ~SnapshotBuilder() = default;
  // The snapshot's JSON form with its revision and data revision set. Never fails: a failed
  // store read is reported inside the snapshot.
  virtual nlohmann::ordered_json build_snapshot(const state::AppState& state, std::uint64_t revision,
                                                std::uint64_t data_revision) = 0;
  // The same snapshot as its compact JSON text, what the windows are sent; by default the
  // text of build_snapshot's value. Called on the publisher's thread or a command's.
  virtual std::string snapshot_text(const state::AppState& state, std::uint64_t revision, std::uint64_t data_revision);
};

ipc::AppSnapshot build_snapshot(const SnapshotSources& sources, std::uint64_t revision, std::uint64_t data_revision);

// The fallback of a failed list read: logs "snapshot: " with the error, sets the load error to
// the UI language's "common.loadError" text. The caller goes on with an empty list.
void report_load_error(std::optional<std::string>& load_error, std::string_view language,
                       const tavo_storage::StoreError& error);

// The builder's working values that the panel stage uses.
struct PanelStageInputs {
  tavo_core::Instant now;
  tavo_core::calc::calendar::Calendar calendar;
  const tavo_core::calc::earnings::EarningsContext* billing = nullptr;
  std::span<const tavo_core::Client> clients;
  std::span<const tavo_core::Project> projects;
  std::span<const tavo_core::TimeEntry> running_sorted;
  std::optional<std::string>* load_error = nullptr;
  std::string_view language;
  std::uint64_t data_revision = 0;
  bool onboarding_completed = false;
  bool reopen_onboarding = false;
  std::optional<ipc::EntryHighlight> highlight;
  std::optional<std::string> first_play_project_id;
};

struct PanelStage {
  ipc::PanelData panel;
  ipc::DayTimeline timeline;
};

// The panel and the day timeline, from the cache while the panel is hidden and the key is
// unchanged. A build in which a store read or the timeline failed is not cached.
PanelStage panel_and_timeline(const SnapshotSources& sources, const PanelStageInputs& in);

}  // namespace tavo_app::snapshot
