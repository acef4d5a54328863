#pragma once
// The suite palette's side of the other applications' actions: the commands it lists, the
// actions a sentence may become, running one through the action dispatcher and finding an
// action's ask link. Every call opens what it needs and keeps nothing; any thread but the GTK
// main thread (invoke blocks for the dispatcher's wait). Log target "zarvo_mcp::suite_palette".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"
#include "zarvo_mcp/action_dispatcher.hpp"

namespace zarvo_graph {
class GraphReader;
}
namespace zarvo_graph::action_registry {
struct PaletteAction;
}

namespace zarvo_mcp::suite_palette {

// A longer parameter text is refused unread.
inline constexpr std::size_t kMaxParamsBytes = 16'384;

// One palette row of another application's action.
struct SuiteCommand {
  std::string id;
  std::string action_id;
  zarvo_graph::SuiteApp app = zarvo_graph::SuiteApp::Core;
  std::string title;                  // in the UI language
  std::optional<std::string> client;  // of the project the entry is bound to
  std::string params_json;            // the preset parameters, compact with sorted keys
  bool asks = false;                  // completed in the owner's own dialog
  bool running = false;
  bool starts_in_background = false;
  friend bool operator==(const SuiteCommand&, const SuiteCommand&) = default;
};

// What the user sees of an invoked action.
struct SuiteActionOutcome {
  enum class Kind { done, failed, queued, timer_running, not_installed, unknown_action, not_offered, invalid_params };
  Kind kind = Kind::unknown_action;
  zarvo_graph::SuiteApp app = zarvo_graph::SuiteApp::Core;
  std::optional<std::string> line;
  friend bool operator==(const SuiteActionOutcome&, const SuiteActionOutcome&) = default;
};

using AppProbe = std::function<bool(zarvo_graph::SuiteApp)>;

// The questions the listing asks of the application registry.
struct AppProbes {
  AppProbe installed;
  AppProbe running;
  AppProbe starts_in_background;
  // Over the container's registry: is_installed, is_alive, has_registration.
  static AppProbes of(const std::filesystem::path& container);
};

zarvo_graph::GraphResult<std::vector<SuiteCommand>> list_commands(const std::filesystem::path& container,
                                                                  zarvo_graph::SuiteApp asking, std::string_view language);
// The safe actions of the installed applications but core and the asking one, as rows.
zarvo_graph::GraphResult<std::vector<SuiteCommand>> commands_for(zarvo_graph::GraphReader& reader,
                                                                 zarvo_graph::SuiteApp asking, std::string_view language,
                                                                 const AppProbes& probes);
// The safe actions a sentence may become: those of the asking application and of installed
// ones, never core's.
zarvo_graph::GraphResult<std::vector<zarvo_graph::action_registry::PaletteAction>> intent_actions(
    zarvo_graph::GraphReader& reader, zarvo_graph::SuiteApp asking, const AppProbe& installed);

// Runs another application's action: an id naming no other application is unknownAction (of
// core), a parameter text over 16,384 bytes invalidParams, both without the container; without
// a container the given text is the error, as is a store failure's text.
tavo_core::Result<SuiteActionOutcome, std::string> invoke(const std::optional<std::filesystem::path>& container,
                                                         zarvo_graph::SuiteApp asking, std::string_view action_id,
                                                         std::string_view params, const std::string& unavailable);
SuiteActionOutcome outcome_of(const action_dispatcher::DispatchOutcome& outcome, zarvo_graph::SuiteApp target);

// The ask link of the listed entry with that id (installed or not); none without one.
zarvo_graph::GraphResult<std::optional<std::string>> ask_link(const std::filesystem::path& container,
                                                              zarvo_graph::SuiteApp asking, std::string_view entry_id);

}  // namespace zarvo_mcp::suite_palette
