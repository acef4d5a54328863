#pragma once
// A second start of the program hands its command line to the running one.
//
// Threads: main thread (the single-instance callback).

#include <functional>
#include <string>
#include <vector>

namespace tavo_app::surface {

// The deep-link path first, then the whole list (program path first) to the launch-argument
// handler, told whether the deep-link path took its link (which it then must not act on
// again); logs "second instance: <n> argument(s)". Nothing happens while the start-up failure
// dialog shows or a quit runs. `take_link` returns true when it took a link from the
// arguments.
void on_second_instance(const std::vector<std::string>& args,
                        const std::function<bool(const std::vector<std::string>&)>& take_link,
                        const std::function<void(const std::vector<std::string>&, bool links_taken)>& handle_launch_args);

}  // namespace tavo_app::surface
