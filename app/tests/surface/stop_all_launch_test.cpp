// "--stop-all" handed over by a second start stops every running timer of the real store once,
// through the surface's hooks into the application state.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_dispatch_fixture.hpp"
#include "startup/surface_setup.hpp"
#include "startup/desktop_surface.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_app/startup/second_instance.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::ordered_json;

class StopAllLaunch : public CommandDispatch {};

TEST_F(StopAllLaunch, ASecondStartWithStopAllStopsEveryRunningTimerOnce) {
  for (const auto& name : {"Site", "Review"}) {
    const std::string project = add_project(name);
    ok("start_timer", {{"request", {{"projectId", project}, {"mode", "parallel"}, {"source", "panel"},
                                    {"backdateToUntracked", false}}}});
  }
  ASSERT_EQ(running_count(), 2);
  const auto entries_before = query_int("SELECT COUNT(*) FROM time_entry");

  SurfaceDeps deps{nullptr, runtime, nullptr, nullptr, nullptr};
  surface::DesktopSurface::Options options;
  options.hooks = startup::state_hooks(state, deps, StartupParts{});
  auto surface = surface::DesktopSurface::create(std::move(options), *shell, *runtime);
  surface::on_second_instance({"tavo", "--stop-all"}, nullptr,
                     [&](const std::vector<std::string>& args, bool taken) { surface->apply_launch_args(args, taken); });

  tavo_testing::wait_until([&] { return running_count() == 0; });
  EXPECT_EQ(running_count(), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), entries_before) << "stopping makes no entry";
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry WHERE end_time IS NOT NULL"), 2);
  EXPECT_FALSE(surface->panel_state().visible) << "stopping shows nothing";
}

}  // namespace
}  // namespace tavo_app::testing
