#include "startup/surfaces.hpp"

#include "tavo_app/process/teardown.hpp"
#include "tavo_core/log.hpp"
#include "small_windows/small_windows.hpp"
#include "startup/windows.hpp"

namespace tavo_app::startup {

void SurfacePlugin::on_run_event(tavo_shell::App&, tavo_shell::RunEvent& event) {
  if (event.kind != tavo_shell::RunEventKind::exit) return;
  if (surfaces_->windows) teardown::timed_step("tray", [this] { surfaces_->windows->teardown_tray(); });
  if (surfaces_->small_windows) teardown::timed_step("mini timer", [this] { surfaces_->small_windows->tear_down(); });
  teardown::timed_step("zarvo presence release", [this] { surfaces_->presence.release(); });
}

}  // namespace tavo_app::startup
