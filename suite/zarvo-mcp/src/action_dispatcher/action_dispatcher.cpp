#include "zarvo_mcp/action_dispatcher.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"

extern char** environ;

namespace zarvo_mcp::action_dispatcher {
namespace {

namespace fs = std::filesystem;
using zarvo_graph::SuiteApp;

constexpr std::string_view kTarget = "zarvo_mcp::action_dispatcher";
constexpr std::string_view kNotAbsolute = "registered executable is not absolute";
constexpr std::string_view kContainerVariable = "ZARVO_CONTAINER_DIR";
constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::chrono::milliseconds kDebounce{20};
constexpr std::chrono::milliseconds kLongestSleep{250};

// Whether the path lies in the folder: the folder's components lead the path's.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  std::vector<fs::path> outer;
  for (const auto& part : folder.lexically_normal())
    if (!part.empty()) outer.push_back(part);
  std::vector<fs::path> inner;
  for (const auto& part : path.lexically_normal())
    if (!part.empty()) inner.push_back(part);
  return !outer.empty() && inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// "ø" is read as "o", so a sibling spelled with it (Ranvø) passes for its id word.
std::string comparable_file_name(const fs::path& executable) {
  std::string name = tavo_core::unicode::to_lower(tavo_core::unicode::to_valid_utf8(executable.filename().string()));
  for (std::size_t at = name.find("\u00f8"); at != std::string::npos; at = name.find("\u00f8", at)) name.replace(at, 2, "o");
  return name;
}

// The change bus's reports as a count the waiting thread consumes.
struct ChangeSignal {
  std::mutex mutex;
  std::condition_variable changed;
  unsigned pending = 0;
};

void maybe_launch(const fs::path& container, SuiteApp app, bool container_is_default) {
  const zarvo_graph::app_registry::AppRegistry registry(container);
  if (app == SuiteApp::Core || registry.is_alive(app)) return;
  const auto registration = registry.registration(app);
  if (!registration) {
    tavo_core::log::debug(kTarget, "action for {}: app not registered in the container; relying on the change bus",
                          app.id());
    return;
  }
  auto executable = validate_executable(container, app, *registration);
  if (!executable) {
    tavo_core::log::warn(kTarget, "not starting {} ({}): {}", app.id(), registration->executable, executable.error());
    return;
  }
  auto claimed = registry.claim_launch(app, kLaunchWindow);
  if (!claimed) {
    tavo_core::log::warn(kTarget, "could not claim the launch of {}: {}", app.id(), claimed.error().message());
    return;
  }
  if (!*claimed) return;
  auto started = launch_app(*executable, container, container_is_default);
  if (!started) {
    registry.clear_launching(app);
    tavo_core::log::warn(kTarget, "could not start {} ({}): {}", app.id(), executable->string(), started.error());
  }
}

}  // namespace

DispatchOutcome DispatchOutcome::done(std::string queue_id, std::string result_json) {
  return {Kind::Done, std::move(queue_id), std::move(result_json), {}, SuiteApp::Core};
}
DispatchOutcome DispatchOutcome::failed(std::string queue_id, std::string error) {
  return {Kind::Failed, std::move(queue_id), {}, std::move(error), SuiteApp::Core};
}
DispatchOutcome DispatchOutcome::not_finished(std::string queue_id) {
  return {Kind::NotFinished, std::move(queue_id), {}, {}, SuiteApp::Core};
}
DispatchOutcome DispatchOutcome::app_not_installed(SuiteApp app) { return {Kind::AppNotInstalled, {}, {}, {}, app}; }
DispatchOutcome DispatchOutcome::unknown_action() { return {Kind::UnknownAction, {}, {}, {}, SuiteApp::Core}; }
DispatchOutcome DispatchOutcome::not_allowed() { return {Kind::NotAllowed, {}, {}, {}, SuiteApp::Core}; }
DispatchOutcome DispatchOutcome::invalid(std::string message) {
  return {Kind::Invalid, {}, {}, std::move(message), SuiteApp::Core};
}

bool marked_safe(const zarvo_graph::ActionRegistration& action) {
  return zarvo_graph::action_registry::parse_action_descriptor(action.dispatch_json).safe;
}

zarvo_graph::GraphResult<std::optional<zarvo_graph::ActionRegistration>> find_action(const fs::path& container,
                                                                                     std::string_view action_id) {
  auto reader = zarvo_graph::GraphReader::open(container);
  TAVO_ASSIGN_OR_RETURN(auto actions, reader.action_registry(std::nullopt));
  const auto found = std::find_if(actions.begin(), actions.end(),
                                  [&](const zarvo_graph::ActionRegistration& a) { return a.action_id == action_id; });
  if (found == actions.end()) return std::optional<zarvo_graph::ActionRegistration>();
  return std::optional<zarvo_graph::ActionRegistration>(std::move(*found));
}

zarvo_graph::GraphResult<DispatchOutcome> dispatch_action(const fs::path& container, SuiteApp calling_app,
                                                          std::string_view action_id, std::string_view params) {
  TAVO_ASSIGN_OR_RETURN(const auto action, find_action(container, action_id));
  if (!action) return DispatchOutcome::unknown_action();
  if (action->app == calling_app || !marked_safe(*action)) return DispatchOutcome::not_allowed();

  auto object = tavo_core::json_reader::read(params);
  if (!object || !object->is_object()) return DispatchOutcome::invalid("params must be a JSON object");
  if (const auto missing = missing_required_param(params, action->param_schema_json))
    return DispatchOutcome::invalid("missing required param '" + *missing + "'");
  // The core writer is part of every suite process; there is nothing of it to install.
  if (action->app != SuiteApp::Core && !zarvo_graph::app_registry::is_installed(container, action->app))
    return DispatchOutcome::app_not_installed(action->app);

  const auto defaults = zarvo_graph::action_registry::palette_params(action->dispatch_json);
  std::string queued(params);
  if (!defaults.empty()) {
    zarvo_graph::action_registry::apply_palette_params(*object, defaults);
    queued = tavo_core::json_writer::to_text(*object, {.sort_keys = true});
  }
  TAVO_ASSIGN_OR_RETURN(auto queue_id, queue_and_launch(container, *action, queued));
  auto again = zarvo_graph::GraphReader::open(container);
  TAVO_ASSIGN_OR_RETURN(const auto row, again.queued_action(queue_id));
  return outcome_from_row(std::move(queue_id), row);
}

bool has_registration(const fs::path& container, SuiteApp app) {
  return app != SuiteApp::Core && zarvo_graph::app_registry::AppRegistry(container).registration(app).has_value();
}

std::optional<std::string> missing_required_param(std::string_view params, std::string_view param_schema) {
  const auto schema = tavo_core::json_reader::read(param_schema);
  if (!schema || !schema->is_object()) return std::nullopt;
  const auto required = schema->find("required");
  if (required == schema->end() || !required->is_array()) return std::nullopt;
  const auto object = tavo_core::json_reader::read(params);
  for (const auto& name : *required) {
    if (!name.is_string()) continue;
    if (!object || !object->is_object() || !object->contains(name.get_ref<const std::string&>()))
      return name.get<std::string>();
  }
  return std::nullopt;
}

zarvo_graph::GraphResult<std::string> queue_and_launch(const fs::path& container,
                                                       const zarvo_graph::ActionRegistration& action,
                                                       std::string_view params, const RunRequest& request) {
  std::string queue_id;
  {
    TAVO_ASSIGN_OR_RETURN(auto core, zarvo_graph::core_store::CoreStore::open(container));
    if (request.confirm_in_app) {
      TAVO_ASSIGN_OR_RETURN(queue_id, core.enqueue_confirm_in_app(action.action_id, params));
    } else {
      TAVO_ASSIGN_OR_RETURN(queue_id, core.queue_action(action.action_id, params));
    }
  }
  maybe_launch(container, action.app, zarvo_graph::core_store::is_default_container_dir(container));
  (void)zarvo_graph::change_bus::ChangeBus(container).post();
  wait_for_action(container, queue_id, request.wait);
  return queue_id;
}

tavo_core::Result<fs::path, std::string> validate_executable(
    const fs::path& container, SuiteApp app, const zarvo_graph::app_registry::AppRegistration& registration) {
  const fs::path executable(registration.executable);
  if (!executable.is_absolute()) return tavo_core::err(std::string(kNotAbsolute));
  if (app == SuiteApp::Core || !comparable_file_name(executable).starts_with(app.id()))
    return tavo_core::err(std::string("registered executable is not named like the app"));
  if (lies_inside(executable, container))
    return tavo_core::err(std::string("registered executable lies inside the shared container"));
  std::error_code ignored;
  if (!fs::is_regular_file(executable, ignored)) return tavo_core::err(std::string("registered executable does not exist"));
  return executable;
}

tavo_core::child_process::Detached launch_command(const fs::path& executable, const fs::path& container,
                                                  bool container_is_default) {
  tavo_core::child_process::Detached command{{executable.string(), "--background"}, {}, executable.parent_path()};
  const std::string prefix = std::string(kContainerVariable) + "=";
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) command.environment.emplace_back(*entry);
  if (!container_is_default) command.environment.push_back(prefix + container.string());
  return command;
}

tavo_core::Result<void, std::string> launch_app(const fs::path& executable, const fs::path& container,
                                                bool container_is_default) {
  if (!executable.is_absolute()) return tavo_core::err(std::string(kNotAbsolute));
  auto started = tavo_core::child_process::start_detached(launch_command(executable, container, container_is_default));
  if (!started) return tavo_core::err(started.error().message());
  return tavo_core::ok;
}

void wait_for_action(const fs::path& container, std::string_view queue_id, std::chrono::milliseconds limit) {
  const auto signal = std::make_shared<ChangeSignal>();
  const auto subscription = zarvo_graph::change_bus::ChangeBus(container).subscribe(
      kPollInterval, kDebounce, std::nullopt, [signal] {
        const std::lock_guard lock(signal->mutex);
        ++signal->pending;
        signal->changed.notify_one();
      });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto reader = zarvo_graph::GraphReader::open(container);
    const auto row = reader.queued_action(queue_id);
    if (row && *row &&
        ((*row)->state == zarvo_graph::ActionState::Done || (*row)->state == zarvo_graph::ActionState::Failed))
      return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto sleep = std::min<std::chrono::steady_clock::duration>(deadline - now, kLongestSleep);
    std::unique_lock lock(signal->mutex);
    signal->changed.wait_for(lock, sleep, [&] { return signal->pending > 0; });
    signal->pending = 0;
  }
}

DispatchOutcome outcome_from_row(std::string queue_id, const std::optional<zarvo_graph::QueuedAction>& row) {
  if (!row) return DispatchOutcome::not_finished(std::move(queue_id));
  if (row->state == zarvo_graph::ActionState::Done) {
    if (!row->result_json) return DispatchOutcome::done(std::move(queue_id), "{}");
    const auto result = tavo_core::json_reader::read(*row->result_json);
    if (!result) return DispatchOutcome::done(std::move(queue_id), tavo_core::json_writer::to_text(nlohmann::json(*row->result_json)));
    return DispatchOutcome::done(std::move(queue_id), tavo_core::json_writer::to_text(*result));
  }
  if (row->state == zarvo_graph::ActionState::Failed)
    return DispatchOutcome::failed(std::move(queue_id), row->error_text.value_or("action failed"));
  return DispatchOutcome::not_finished(std::move(queue_id));
}

}  // namespace zarvo_mcp::action_dispatcher
