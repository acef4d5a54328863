#pragma once
// The suite palette's entries for the actions other applications registered: one per project
// where an action only needs a project, an "ask" entry where it links into its application,
// and a plain entry where it needs no parameters. Project choices come ordered by how recently
// Tavo tracked time on them.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {
class GraphReader;
}

namespace zarvo_graph::action_registry {

// One registered action prepared for listing.
struct ActionDef {
  std::string action_id;
  std::string title;
  std::optional<std::string> title_de;
  std::optional<std::string> title_en;
  std::optional<std::string> description;  // the schema's string member "description", unchanged
  nlohmann::json param_schema = nlohmann::json::object();  // an object, empty when unreadable
  bool has_required = false;                               // "required" is a non-empty array
  SuiteApp app = SuiteApp::Core;

  // Never fails: unreadable JSON gives the defaults.
  static ActionDef from_row(const zarvo_graph::ActionRegistration& row);
};

struct PaletteAction {
  ActionDef def;
  std::optional<std::string> project_param;
  std::optional<std::string> ask_link;
};

struct ProjectChoice {
  std::string engagement_id;
  std::string title;
  std::optional<std::string> client;  // the engagement's organization's name

  friend bool operator==(const ProjectChoice&, const ProjectChoice&) = default;
};

struct PaletteEntry {
  std::string id;
  std::string action_id;
  std::string title;
  std::optional<std::string> title_de;
  std::optional<std::string> title_en;
  std::optional<std::string> description;
  std::optional<ProjectChoice> project;
  std::optional<std::string> ask_link;
  nlohmann::json params = nlohmann::json::object();
  SuiteApp app = SuiteApp::Core;
};

// The safe actions of every application but core and `app`, in registry order.
GraphResult<std::vector<ActionDef>> list_action_defs(GraphReader& reader, SuiteApp app);
// Their palette entries; project choices are read only when an action takes a project.
GraphResult<std::vector<PaletteEntry>> list_actions(GraphReader& reader, SuiteApp app);
// The active engagements, the most recently tracked first (of Tavo's 500 newest time entries),
// then the never tracked ones by title.
GraphResult<std::vector<ProjectChoice>> load_project_choices(GraphReader& reader);
std::vector<PaletteEntry> build_palette_entries(const std::vector<PaletteAction>& actions,
                                                const std::vector<ProjectChoice>& choices);

}  // namespace zarvo_graph::action_registry
