#pragma once
// The suite services of the service start: the store attached to the suite container, the
// suite sync with its adapters over the store and the billing defaults, the action worker with
// its handler and consent hook, and the handles the commands use (catalog retirement, the
// entries' suite side, the drain on request, the own actions), all set once into the state's
// suite slot. The sync activates before the start goes on; the worker subscribes on the
// runtime's blocking pool.
//
// Threads: start_suite_services on the start (main) thread; stop_suite_services on the
// shutdown's thread.

#include <functional>
#include <memory>

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::services {
struct SuiteServices;
}
namespace tavo_app::services::suite {
class MeetingMatcher;
}
namespace zarvo_graph::action_worker {
class PendingConfirmation;
using ConfirmationHook = std::function<void(PendingConfirmation)>;
}  // namespace zarvo_graph::action_worker

namespace tavo_app::orchestrator {

// Builds the action worker's consent hook over the state (weakly held); it is built above the
// orchestrator, where the alerts live.
using SuiteConsentHook =
    std::function<zarvo_graph::action_worker::ConfirmationHook(std::weak_ptr<const state::AppState>)>;

// With the suite presence held: starts the suite services, or logs why not and leaves the slot
// empty. Without a consent hook the actions that need consent wait in the queue.
void start_suite_services(const std::shared_ptr<state::AppState>& state, bool presence,
                          const SuiteConsentHook& consent);

// The projects proposed for meeting entries, from the suite store when a container is given.
std::shared_ptr<const services::suite::MeetingMatcher> suite_meeting_matcher();

// The shutdown steps "zarvo sync" and "zarvo action worker".
void stop_suite_services(const services::SuiteServices& suite);

}  // namespace tavo_app::orchestrator
