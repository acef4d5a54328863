#include "tavo_app/startup/second_instance.hpp"

#include <string_view>

#include "tavo_app/process/lifecycle_flags.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::surface {

namespace {
constexpr std::string_view kSecondStartLogTarget = "tavo_app::surface";
}

void on_second_instance(const std::vector<std::string>& args,
                        const std::function<bool(const std::vector<std::string>&)>& take_link,
                        const std::function<void(const std::vector<std::string>&, bool links_taken)>& handle_launch_args) {
  const bool link_taken = take_link && take_link(args);
  if (lifecycle::flags().startup_failed.load() || lifecycle::flags().quit_in_progress.load()) return;
  tavo_core::log::info(kSecondStartLogTarget, "second instance: {} argument(s)", args.empty() ? 0 : args.size() - 1);
  // The whole list goes on: a link the deep-link path took still decides what shows, but is
  // not acted on a second time (two timers for one timer/start link).
  if (handle_launch_args) handle_launch_args(args, link_taken);
}

}  // namespace tavo_app::surface
