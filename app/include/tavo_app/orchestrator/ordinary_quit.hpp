#pragma once
// The ordinary quit: one entry for the quit command, the tray's quit item and the console
// events. The first request stops the services on the thread "tavo-quit" and then asks the
// shell to exit with code 0; later requests only log.

#include <memory>
#include <string_view>

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::orchestrator::windows {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::windows";

// Swaps the quit-in-progress mark; the first caller starts "tavo-quit" (or, when the thread
// cannot start, runs the teardown on its own thread), later callers log "quit already in
// progress" at debug level.
void request_quit(const std::shared_ptr<shell::ShellControl>& app);

// The quit teardown: "hide panel" and "orchestrator" when the state is registered, the
// services-stopped mark, then the exit with code 0.
void shutdown_surfaces(shell::ShellControl& app);

}  // namespace tavo_app::orchestrator::windows
