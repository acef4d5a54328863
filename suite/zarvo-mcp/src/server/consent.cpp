#include "server/consent.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <vector>

#include "action_dispatcher/invocation.hpp"
#include "client/client.hpp"
#include "graph_service/entries.hpp"
#include "protocol/json_text.hpp"
#include "text/cleaners.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_mcp/action_dispatcher.hpp"

namespace zarvo_mcp::server {
namespace {

namespace dispatcher = zarvo_mcp::action_dispatcher;
namespace registry = zarvo_graph::action_registry;

constexpr std::size_t kQuestionParams = 12;
constexpr std::size_t kQuestionTextChars = 200;

// Keys are cleaned like values: a line feed in either would add a line of the caller's making
// to what the user is asked.
std::string question_text(std::string_view text) { return text::strip_control_chars(text, kQuestionTextChars); }

}  // namespace

std::string action_question(const zarvo_graph::ActionRegistration& action, std::string_view params) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format("An AI assistant wants to run this {} action:", dispatcher::display_name(action.app)));
  const auto title = registry::parse_action_descriptor(action.dispatch_json).title_en;
  lines.push_back(fmt::format("{} ({})", title.value_or(action.title), action.action_id));
  if (const auto object = protocol::parse_or_none(params); object && object->is_object()) {
    for (const auto& [key, value] : object->items()) {
      if (lines.size() == 2 + kQuestionParams) break;
      const std::string shown = value.is_string() ? value.get<std::string>() : protocol::compact(value);
      lines.push_back(question_text(key) + ": " + question_text(shown));
    }
  }
  lines.emplace_back("Allow it?");
  return fmt::format("{}", fmt::join(lines, "\n"));
}

zarvo_graph::GraphResult<std::string> confirm_action(const ServerState& state, std::string_view action_id,
                                                     std::string_view params, protocol::ClientChannel& channel) {
  TAVO_ASSIGN_OR_RETURN(auto resolution, dispatcher::resolve_action(state.container, action_id, params));
  if (!resolution.action) return graph_service::error_json(resolution.refusal);
  const auto& action = *resolution.action;
  if (registry::descriptor_read_only(action.dispatch_json))
    return dispatcher::dispatch_action(state.container, action, params, false, dispatcher::kRunWait);
  if (state.client_elicitation) {
    switch (client::ask_permission(channel, action_question(action, params))) {
      case client::ElicitationOutcome::Allowed:
        return dispatcher::dispatch_action(state.container, action, params, false, dispatcher::kRunWait);
      case client::ElicitationOutcome::Declined:
        return graph_service::error_json(fmt::format("The user declined {}; nothing was done. Do not retry it.", action_id));
      case client::ElicitationOutcome::NoAnswer:
        break;
    }
  }
  if (registry::descriptor_confirms_in_app(action.dispatch_json))
    return dispatcher::dispatch_action(state.container, action, params, true, dispatcher::kConfirmInAppWait);
  const auto app = dispatcher::display_name(action.app);
  return graph_service::error_json(fmt::format(
      "{0} changes data in {1}, so it needs the user's confirmation, but this AI client cannot ask them (no MCP "
      "elicitation) and {1} cannot ask in its own window. Nothing was done. Tell the user they can run it themselves "
      "in {1} or its Ctrl/Cmd+K palette.",
      action_id, app));
}

}  // namespace zarvo_mcp::server
