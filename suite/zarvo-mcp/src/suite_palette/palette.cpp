#include "zarvo_mcp/suite_palette/palette.hpp"

#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/action_registry/palette.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_mcp/suite_intent.hpp"

namespace zarvo_mcp::suite_palette {
namespace {

using zarvo_graph::SuiteApp;
using Kind = SuiteActionOutcome::Kind;

std::string entry_title(const zarvo_graph::action_registry::PaletteEntry& entry, std::string_view language) {
  if (language == "de") return entry.title_de.value_or(entry.title_en.value_or(entry.title));
  return entry.title_en.value_or(entry.title_de.value_or(entry.title));
}

std::optional<std::string> string_member(const tavo_core::json_reader::Tree& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

}  // namespace

AppProbes AppProbes::of(const std::filesystem::path& container) {
  return {[container](SuiteApp app) { return zarvo_graph::app_registry::is_installed(container, app); },
          [container](SuiteApp app) { return zarvo_graph::app_registry::AppRegistry(container).is_alive(app); },
          [container](SuiteApp app) { return action_dispatcher::has_registration(container, app); }};
}

zarvo_graph::GraphResult<std::vector<SuiteCommand>> list_commands(const std::filesystem::path& container,
                                                                  SuiteApp asking, std::string_view language) {
  auto reader = zarvo_graph::GraphReader::open(container);
  return commands_for(reader, asking, language, AppProbes::of(container));
}

zarvo_graph::GraphResult<std::vector<SuiteCommand>> commands_for(zarvo_graph::GraphReader& reader, SuiteApp asking,
                                                                 std::string_view language, const AppProbes& probes) {
  TAVO_ASSIGN_OR_RETURN(const auto entries, zarvo_graph::action_registry::list_actions(reader, asking));
  std::vector<SuiteCommand> commands;
  for (const auto& entry : entries) {
    if (!probes.installed(entry.app)) continue;
    SuiteCommand command;
    command.id = entry.id;
    command.action_id = entry.action_id;
    command.app = entry.app;
    command.title = entry_title(entry, language);
    if (entry.project) command.client = entry.project->client;
    command.params_json = tavo_core::json_writer::to_text(entry.params.is_object() ? entry.params : nlohmann::json::object(),
                                                          {.sort_keys = true});
    command.asks = entry.ask_link.has_value();
    command.running = probes.running(entry.app);
    command.starts_in_background = !command.asks && !command.running && probes.starts_in_background(entry.app);
    commands.push_back(std::move(command));
  }
  return commands;
}

zarvo_graph::GraphResult<std::vector<zarvo_graph::action_registry::PaletteAction>> intent_actions(
    zarvo_graph::GraphReader& reader, SuiteApp asking, const AppProbe& installed) {
  TAVO_ASSIGN_OR_RETURN(const auto rows, reader.action_registry(std::nullopt));
  std::vector<zarvo_graph::action_registry::PaletteAction> actions;
  for (const auto& row : rows) {
    if (row.app == SuiteApp::Core || !action_dispatcher::marked_safe(row)) continue;
    if (row.app != asking && !installed(row.app)) continue;
    auto links = zarvo_graph::action_registry::palette_links(row.dispatch_json);
    actions.push_back({zarvo_graph::action_registry::ActionDef::from_row(row), std::move(links.project_param),
                       std::move(links.ask_link)});
  }
  return actions;
}

tavo_core::Result<SuiteActionOutcome, std::string> invoke(const std::optional<std::filesystem::path>& container,
                                                         SuiteApp asking, std::string_view action_id,
                                                         std::string_view params, const std::string& unavailable) {
  const auto dot = action_id.find('.');
  const auto target = dot == std::string_view::npos ? std::nullopt : SuiteApp::parse(action_id.substr(0, dot));
  if (!target || *target == SuiteApp::Core || *target == asking)
    return SuiteActionOutcome{Kind::unknown_action, SuiteApp::Core, std::nullopt};
  if (params.size() > kMaxParamsBytes) return SuiteActionOutcome{Kind::invalid_params, *target, "params too large"};
  if (!container) return tavo_core::err(unavailable);
  auto outcome = action_dispatcher::dispatch_action(*container, asking, action_id, params);
  if (!outcome) return tavo_core::err(outcome.error().message());
  return outcome_of(*outcome, *target);
}

SuiteActionOutcome outcome_of(const action_dispatcher::DispatchOutcome& outcome, SuiteApp target) {
  using Dispatched = action_dispatcher::DispatchOutcome::Kind;
  switch (outcome.kind) {
    case Dispatched::Done: {
      const auto result = tavo_core::json_reader::read(outcome.result_json);
      if (!result || !result->is_object()) return {Kind::done, target, std::nullopt};
      const auto asking = result->find("asking");
      const bool holds_back = asking != result->end() && *asking == true && string_member(*result, "reason") == "timerRunning";
      if (holds_back) return {Kind::timer_running, target, string_member(*result, "running")};
      return {Kind::done, target, string_member(*result, "dialog")};
    }
    case Dispatched::Failed: return {Kind::failed, target, outcome.text};
    case Dispatched::NotFinished: return {Kind::queued, target, std::nullopt};
    case Dispatched::AppNotInstalled: return {Kind::not_installed, target, std::nullopt};
    case Dispatched::UnknownAction: return {Kind::unknown_action, target, std::nullopt};
    case Dispatched::NotAllowed: return {Kind::not_offered, target, std::nullopt};
    case Dispatched::Invalid: return {Kind::invalid_params, target, outcome.text};
  }
  return {Kind::unknown_action, target, std::nullopt};
}

zarvo_graph::GraphResult<std::optional<std::string>> ask_link(const std::filesystem::path& container, SuiteApp asking,
                                                              std::string_view entry_id) {
  auto reader = zarvo_graph::GraphReader::open(container);
  TAVO_ASSIGN_OR_RETURN(const auto entries, zarvo_graph::action_registry::list_actions(reader, asking));
  for (const auto& entry : entries)
    if (entry.id == entry_id) return entry.ask_link;
  return std::optional<std::string>();
}

}  // namespace zarvo_mcp::suite_palette
