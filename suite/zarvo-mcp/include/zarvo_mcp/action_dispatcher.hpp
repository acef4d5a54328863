#pragma once
// Having another suite application carry out one of its registered actions: the action is
// checked against the registry, its parameters validated and completed, one run queued in the
// core store, the owner started in the background when it has a valid registration and nobody
// else is starting it, the change announced, and the run awaited for a short while. All work is
// synchronous on the caller's thread (never the GTK main thread): a dispatch blocks for the
// store's lock waits and up to 8 s (or the wait its caller asks for) for the run. Log target "zarvo_mcp::action_dispatcher".
//
// The steps are free functions so that every dispatch (the palette's, the MCP server's) runs the
// same check, claim, launch and wait.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/child_process.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/queued_action.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_mcp::action_dispatcher {

// How long a dispatch waits for the queued run.
inline constexpr std::chrono::seconds kRunWait{8};
// A launch claimed less than this long ago blocks another start of the same application.
inline constexpr std::chrono::seconds kLaunchWindow{30};

// What became of a dispatch that reached a decision.
struct DispatchOutcome {
  enum class Kind { Done, Failed, NotFinished, AppNotInstalled, UnknownAction, NotAllowed, Invalid };
  Kind kind = Kind::UnknownAction;
  std::string queue_id;     // Done, Failed, NotFinished
  std::string result_json;  // Done: the run's result as compact JSON text
  std::string text;         // Failed: the error text; Invalid: the message
  zarvo_graph::SuiteApp app = zarvo_graph::SuiteApp::Core;  // AppNotInstalled

  static DispatchOutcome done(std::string queue_id, std::string result_json);
  static DispatchOutcome failed(std::string queue_id, std::string error);
  static DispatchOutcome not_finished(std::string queue_id);
  static DispatchOutcome app_not_installed(zarvo_graph::SuiteApp app);
  static DispatchOutcome unknown_action();
  static DispatchOutcome not_allowed();
  static DispatchOutcome invalid(std::string message);

  friend bool operator==(const DispatchOutcome&, const DispatchOutcome&) = default;
};

// The one check every dispatch makes before it looks at the parameters: the descriptor's "safe"
// is the JSON value true (missing, another value or text that is not JSON: not safe).
bool marked_safe(const zarvo_graph::ActionRegistration& action);

// The registered action of that id (compared byte for byte), none when there is no such row.
zarvo_graph::GraphResult<std::optional<zarvo_graph::ActionRegistration>> find_action(
    const std::filesystem::path& container, std::string_view action_id);

// The whole dispatch on behalf of `calling_app`: UnknownAction, NotAllowed (its own action, or
// not marked safe), Invalid, AppNotInstalled (nothing written for any of these), else the
// queued run's outcome. Store failures are errors; one after the queueing leaves the run queued.
zarvo_graph::GraphResult<DispatchOutcome> dispatch_action(const std::filesystem::path& container,
                                                          zarvo_graph::SuiteApp calling_app, std::string_view action_id,
                                                          std::string_view params);

// False for core; otherwise whether the application has a registration in the container.
bool has_registration(const std::filesystem::path& container, zarvo_graph::SuiteApp app);

// The first name of the schema's "required" array (string items only) that is not a member of
// the parameter object; presence only, so null and "" count as present.
std::optional<std::string> missing_required_param(std::string_view params, std::string_view param_schema);

// How a run is queued and how long it is awaited. With confirm_in_app the run waits in
// "pending-confirm" until the owner's own user allowed it there.
struct RunRequest {
  bool confirm_in_app = false;
  std::chrono::milliseconds wait = kRunWait;
};

// Queues the run with the parameters as given, starts the owner when it must and may be
// started, posts one change and waits for the run; the run id. Only the queueing fails it.
zarvo_graph::GraphResult<std::string> queue_and_launch(const std::filesystem::path& container,
                                                       const zarvo_graph::ActionRegistration& action,
                                                       std::string_view params, const RunRequest& request = {});

// The registered executable, checked: absolute, named like the application (its file name
// lower-cased, "ø" read as "o", beginning with the id word; nothing passes for core), outside
// the container, an existing file. The failure is the text of the first check that fails.
tavo_core::Result<std::filesystem::path, std::string> validate_executable(
    const std::filesystem::path& container, zarvo_graph::SuiteApp app,
    const zarvo_graph::app_registry::AppRegistration& registration);

// The process to start: the executable with the one argument "--background", in its own folder,
// with this process's environment less ZARVO_CONTAINER_DIR for the default container and with
// it set to the container otherwise.
tavo_core::child_process::Detached launch_command(const std::filesystem::path& executable,
                                                  const std::filesystem::path& container, bool container_is_default);

// Starts that process on its own (tavo_core::child_process::start_detached) without waiting;
// the failure is its text.
tavo_core::Result<void, std::string> launch_app(const std::filesystem::path& executable,
                                                const std::filesystem::path& container, bool container_is_default);

// Returns once the run is done or failed, or the limit has passed. Woken by the change bus,
// it reads the row at least every 250 ms.
void wait_for_action(const std::filesystem::path& container, std::string_view queue_id,
                     std::chrono::milliseconds limit);

// Done (a NULL result as {}, a result that is no JSON as that text as a JSON string), Failed (a
// NULL error as "action failed"), or NotFinished for a missing, pending or running row.
DispatchOutcome outcome_from_row(std::string queue_id, const std::optional<zarvo_graph::QueuedAction>& row);

}  // namespace zarvo_mcp::action_dispatcher
