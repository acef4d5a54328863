#include "zarvo_graph/action_registry/tavo_actions.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

#include "zarvo_graph/action_registry/descriptor.hpp"

namespace zarvo_graph::action_registry {
namespace {

using Schema = nlohmann::ordered_json;

struct TavoAction {
  const char* id;
  const char* title;
  const char* kind;
  const char* name;
  bool safe;
  const char* title_de;
  const char* title_en;
  std::optional<std::string> project_param;
  std::map<std::string, std::string> palette_params;
  Schema schema;
};

Schema prop(const char* type, const char* description = nullptr) {
  Schema p = {{"type", type}};
  if (description) p["description"] = description;
  return p;
}

Schema date_time_prop() { return Schema{{"type", "string"}, {"format", "date-time"}}; }

Schema schema(const char* description, Schema properties, std::optional<Schema> required) {
  Schema s = {{"type", "object"}, {"description", description}, {"properties", std::move(properties)}};
  if (required) s["required"] = std::move(*required);
  return s;
}

std::vector<TavoAction> actions() {
  Schema mode = {{"type", "string"},
                 {"enum", Schema::array({"replace", "parallel"})},
                 {"description",
                  "How to handle an already-running timer. \"replace\": stop the running timer and start the new one. "
                  "\"parallel\": start the new timer alongside the running one without stopping it. Omit to be "
                  "warned if a timer is already running."}};
  std::vector<TavoAction> list;
  list.push_back(TavoAction{
      "tavo.quickTrack", "Start timer NOW (by project name)", "appintent", "StartTimerIntent", true, "Timer starten",
      "Start timer", "projectName", {{"mode", "ask"}},
      schema("START a time-tracking timer (Zeiterfassung) immediately on a project BY NAME — no projectId/UUID "
             "needed. Resolves projectName case-insensitively (incl. short forms / partial names) against the active "
             "project list. Use for 'starte tavo timer auf <name>', 'tracke <name>', 'starte zeiterfassung für "
             "<name>'. NOT a countdown, alarm or pomodoro. On unknown/ambiguous name returns an error listing "
             "candidates. If a timer is already running and mode is omitted, returns an error asking you to retry "
             "with mode=\"replace\" or mode=\"parallel\".",
             Schema{{"projectName",
                     prop("string", "Project name or an unambiguous part of it, e.g. 'adn'. Case-insensitive.")},
                    {"description", prop("string", "What you are working on (optional).")},
                    {"mode", mode},
                    {"projectId",
                     prop("string",
                          "Optional exact project id (from list_projects). When given it selects the project and "
                          "projectName is only its display name; use it to tell same-named projects apart.")}},
             Schema::array({"projectName"}))});
  list.push_back(TavoAction{
      "tavo.startTimer", "Start timer", "appintent", "StartTimerIntent", false, "Timer für Projekt starten",
      "Start timer for project", std::nullopt, {},
      schema("Start tracking work TIME on a project (time-tracking / Zeiterfassung) — records billable work time "
             "against a projectId. This is NOT a countdown, alarm or pomodoro. If you only have the project name, "
             "prefer tavo.quickTrack.",
             Schema{{"projectId", prop("string", "UUID of the project (from list_projects).")},
                    {"description", prop("string", "What you are working on.")}},
             Schema::array({"projectId", "description"}))});
  list.push_back(TavoAction{
      "tavo.stopTimer", "Stop timer", "appintent", "StopTimerIntent", true, "Timer stoppen", "Stop timer",
      std::nullopt, {},
      schema("Stop the currently running time-tracking timer (Zeiterfassung). Leave entryId empty to stop all "
             "running timers. NOT a countdown/alarm.",
             Schema{{"entryId", prop("string", "Entry to stop; empty = stop all running timers.")}}, std::nullopt)});
  list.push_back(TavoAction{
      "tavo.addTimeEntry", "Add time entry", "appintent", "AddTimeEntryIntent", true, "Zeit nachtragen",
      "Add time entry", std::nullopt, {},
      schema("Add a COMPLETED time-tracking entry (Zeiterfassung) with explicit start and end time on a project. "
             "For logging past work — not a live timer or countdown.",
             Schema{{"projectId", prop("string")},
                    {"description", prop("string")},
                    {"start", date_time_prop()},
                    {"end", date_time_prop()},
                    {"notes", prop("string")},
                    {"billable", prop("boolean")}},
             Schema::array({"projectId", "description", "start", "end"}))});
  list.push_back(TavoAction{
      "tavo.createProject", "Create project", "worker", "createProject", true, "Projekt anlegen", "Create project",
      std::nullopt, {},
      schema("Create a NEW time-tracking project under an EXISTING client (resolved by exact client name, "
             "case-insensitive). Use when a project is missing from list_projects. Does not create clients.",
             Schema{{"name", prop("string", "Project name.")},
                    {"clientName",
                     prop("string", "Exact name of an existing client, e.g. 'Eigene Produkte'. Case-insensitive.")},
                    {"description", prop("string", "Optional project description.")},
                    {"hourlyRate", prop("number", "Optional project rate; omit to inherit the client rate.")}},
             Schema::array({"name", "clientName"}))});
  list.push_back(TavoAction{
      "tavo.editTimeEntry", "Edit time entry", "appintent", "EditTimeEntryIntent", false, "Zeiteintrag bearbeiten",
      "Edit time entry", std::nullopt, {},
      schema("Edit fields (description, times, project, notes, billable) of an existing time-tracking entry "
             "(Zeiterfassung).",
             Schema{{"entryId", prop("string")},
                    {"description", prop("string")},
                    {"start", date_time_prop()},
                    {"end", date_time_prop()},
                    {"projectId", prop("string")},
                    {"notes", prop("string")},
                    {"billable", prop("boolean")}},
             Schema::array({"entryId"}))});
  return list;
}

}  // namespace

std::vector<zarvo_graph::ActionRegistration> tavo_action_registrations(const tavo_core::Instant& now) {
  std::vector<zarvo_graph::ActionRegistration> rows;
  for (const TavoAction& action : actions()) {
    const Schema base = {{"kind", action.kind}, {"name", action.name}};
    std::string dispatch = base.dump();
    dispatch = descriptor_with_safe_and_title(dispatch, std::string(action.title_de), std::string(action.title_en),
                                              action.safe);
    dispatch = descriptor_with_links(dispatch, action.project_param, std::nullopt);
    dispatch = descriptor_with_palette_params(dispatch, action.palette_params);
    dispatch = descriptor_with_confirms_in_app(dispatch, true);
    rows.push_back(zarvo_graph::ActionRegistration{action.id, action.title, action.schema.dump(), std::move(dispatch),
                                                  now, SuiteApp::Tavo});
  }
  return rows;
}

std::span<const ParamDefault> tavo_action_defaults(std::string_view action_id) {
  // Without a mode the quick start asks the user when a timer runs already.
  static constexpr ParamDefault kQuickTrack[] = {{"mode", "ask"}};
  if (action_id == "tavo.quickTrack") return kQuickTrack;
  return {};
}

}  // namespace zarvo_graph::action_registry
