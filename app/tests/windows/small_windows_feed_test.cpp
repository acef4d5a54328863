// The mini timer and the nudge card fed by the desktop surface, without a display: a snapshot
// the surface read reaches the nudge and the mini timer once, as the very record the surface
// keeps, and an older one read after it changes neither.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "startup/desktop_surface.hpp"
#include "startup/surface_hook.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_core/log.hpp"
#include "small_windows/small_windows.hpp"

namespace tavo_app::testing {
namespace {

class NoShell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return nullptr; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  bool on_main_thread() const override { return false; }
};

std::string snapshot_at(std::uint64_t revision, std::optional<std::string> nudge_id) {
  ipc::AppSnapshot s;
  s.revision = revision;
  s.shell.nudge_surface = ipc::NudgeSurface::window;
  if (nudge_id) {
    ipc::NudgeRequest nudge;
    nudge.id = *nudge_id;
    s.nudge = nudge;
  }
  return ipc::snapshot_text(s);
}

std::shared_ptr<const ipc::AppSnapshot> mini_snapshot(const windows::SmallWindowsHost& windows) {
  std::lock_guard lock(windows.mini()->mutex);
  return windows.mini()->snapshot;
}

// How many "nudge {id} (...)" lines the nudge logged: one per nudge it took up.
std::size_t nudges_taken(const tavo_core::log::Capture& log, const std::string& id) {
  const auto records = log.records();
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const auto& r) {
    return r.target == surface::nudge::kLogTarget && r.message.starts_with("nudge " + id + " (");
  }));
}

TEST(SmallWindowsFedByTheSurface, TakeEachReadSnapshotOnceAsKeptAndIgnoreAnOlderOne) {
  NoShell shell;
  runtime::Runtime runtime;
  auto desktop = surface::DesktopSurface::create({}, shell, runtime);
  windows::SmallWindowsHost::Deps deps;
  // No pill window without a display; the record still follows the snapshots.
  deps.mini.availability = ipc::MiniTimerAvailability::needs_layer_shell;
  auto windows = windows::SmallWindowsHost::create(std::move(deps));
  surface::hand_on_snapshots(*desktop, nullptr, windows);
  tavo_core::log::Capture log;

  desktop->snapshot_listener(snapshot_at(5, "n5"));
  const auto newer = desktop->last_snapshot();
  ASSERT_EQ(newer->revision, 5u);
  EXPECT_EQ(mini_snapshot(*windows), newer) << "the surface's record, not a copy";
  EXPECT_EQ(surface::nudge::pending_id(*windows->nudge()), "n5");
  EXPECT_EQ(nudges_taken(log, "n5"), 1u);

  // Read late: the surface keeps it, the small windows stay as they were.
  desktop->snapshot_listener(snapshot_at(3, "n3"));
  EXPECT_EQ(desktop->last_snapshot()->revision, 3u);
  EXPECT_EQ(mini_snapshot(*windows), newer);
  EXPECT_EQ(surface::nudge::pending_id(*windows->nudge()), "n5");
  EXPECT_EQ(nudges_taken(log, "n3"), 0u);

  desktop->snapshot_listener(snapshot_at(6, std::nullopt));
  EXPECT_EQ(mini_snapshot(*windows), desktop->last_snapshot());
  EXPECT_EQ(surface::nudge::pending_id(*windows->nudge()), std::nullopt);
  EXPECT_EQ(nudges_taken(log, "n5"), 1u);
}

}  // namespace
}  // namespace tavo_app::testing
