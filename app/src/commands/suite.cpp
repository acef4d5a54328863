// The suite palette commands, the sentence resolution and this application's own suite
// actions. The search and the contacts' refresh read the suite store here, and the own actions
// run through the suite sync's handle; the command list, the actions of other applications, the
// ask links and the sentences wait for the suite palette and answer as the suite being
// unavailable.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "commands/ts_of.hpp"
#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/contact_presence.hpp"
#include "zarvo_mcp/suite_palette/search.hpp"

namespace tavo_app::commands::suite {

namespace {

// Parameters of another application's action at or above this size are refused unread.
constexpr std::size_t kMaxParamsBytes = 16'384;

std::string unavailable_text(const state::AppState& state) {
  return state.translate_with_args("main.palette.suite.unavailable");
}

constexpr auto kSuiteSearch =
    wrap::command(wrap::answer<std::vector<ipc::SuiteSearchHit>>, wrap::state, wrap::arg<std::string>("query"));
Outcome body_suite_search(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSuiteSearch));
  auto& [state, query] = args;
  const auto suite = state->suite();
  if (!suite) return kSuiteSearch.reply(std::vector<ipc::SuiteSearchHit>{});
  auto hits = zarvo_mcp::suite_palette::search(suite->container, zarvo_graph::SuiteApp::Tavo, query,
                                               tavo_core::Instant::now());
  if (!hits) return wrap::rejection(hits.error().message());
  return kSuiteSearch.reply(*hits);
}

constexpr auto kRefreshSuiteContacts = wrap::command(wrap::answer<bool>, wrap::state);
Outcome body_refresh_suite_contacts(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRefreshSuiteContacts));
  const auto suite = std::get<0>(args)->suite();
  if (!suite) return kRefreshSuiteContacts.reply(false);
  auto requested = zarvo_graph::contact_presence::request_refresh(suite->container);
  if (!requested) return wrap::rejection(requested.error().message());
  return kRefreshSuiteContacts.reply(*requested);
}

// Without the suite sync's drain nothing is drained and the failure mark cannot clear; the
// page still gets a fresh snapshot.
constexpr auto kRetrySuiteSync = wrap::command(wrap::answer<bool>, wrap::state);
Outcome body_retry_suite_sync(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRetrySuiteSync));
  std::get<0>(args)->request_snapshot(false);
  return kRetrySuiteSync.reply(false);
}

// The suite palette's command list is not in this program yet: no commands.
constexpr auto kSuiteCommands = wrap::command(wrap::answer<std::vector<ipc::SuiteCommand>>, wrap::state);
Outcome body_suite_commands(const CommandEnv& env, const InvokeCall& call) {
  TAVO_TRY(wrap::decode(env, call, kSuiteCommands));
  return kSuiteCommands.reply(std::vector<ipc::SuiteCommand>{});
}

constexpr auto kInvokeSuiteAction = wrap::command(wrap::answer<ipc::SuiteActionResult>, wrap::state,
                                                  wrap::arg<std::string>("actionId"),
                                                  wrap::arg<std::string>("paramsJson"));
Outcome body_invoke_suite_action(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kInvokeSuiteAction));
  auto& [state, action_id, params_json] = args;
  const auto dot = action_id.find('.');
  const auto owner = dot == std::string::npos ? std::nullopt : zarvo_graph::SuiteApp::parse(action_id.substr(0, dot));
  // This application's own actions run through run_suite_own_action.
  if (!owner || *owner == zarvo_graph::SuiteApp::Tavo || *owner == zarvo_graph::SuiteApp::Core)
    return kInvokeSuiteAction.reply(
        ipc::SuiteActionResult{ipc::ActionOutcome::unknown_action, ipc::SuiteApp::tavo, std::nullopt});
  const auto app = static_cast<ipc::SuiteApp>(owner->value());
  if (params_json.size() > kMaxParamsBytes)
    return kInvokeSuiteAction.reply(ipc::SuiteActionResult{ipc::ActionOutcome::invalid_params, app, "params too large"});
  return wrap::rejection(unavailable_text(*state));
}

// The own actions the palette offers; the suite may queue the other two, the palette not.
constexpr std::array<std::string_view, 4> kOwnPaletteActions = {"tavo.quickTrack", "tavo.stopTimer",
                                                                 "tavo.addTimeEntry", "tavo.createProject"};

std::string timer_running_text(const state::AppState& state, const tavo_core::json_reader::Tree& answer) {
  const auto running = answer.find("running");
  if (running != answer.end() && running->is_string())
    return state.translate_with_args("main.palette.suite.timerRunning", {running->get<std::string>()});
  return state.translate_with_args("main.palette.suite.timerRunningUnnamed");
}

// The line the palette shows for the worker's answer.
std::string own_action_line(const state::AppState& state, std::string_view answer_json) {
  const auto answer = tavo_core::json_reader::read(answer_json);
  if (!answer || !answer->is_object()) return {};
  const auto asking = answer->find("asking");
  const auto reason = answer->find("reason");
  if (asking != answer->end() && *asking == true && reason != answer->end() && *reason == "timerRunning")
    return timer_running_text(state, *answer);
  const auto dialog = answer->find("dialog");
  return dialog != answer->end() && dialog->is_string() ? dialog->get<std::string>() : std::string();
}

constexpr auto kRunSuiteOwnAction = wrap::command(wrap::answer<std::string>, wrap::state,
                                                  wrap::arg<std::string>("actionId"),
                                                  wrap::arg<std::string>("paramsJson"));
Outcome body_run_suite_own_action(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRunSuiteOwnAction));
  auto& [state, action_id, params_json] = args;
  if (std::find(kOwnPaletteActions.begin(), kOwnPaletteActions.end(), action_id) == kOwnPaletteActions.end())
    return wrap::rejection("unknown action: " + std::string(tavo_core::unicode::first_chars(action_id, 80)));
  if (params_json.size() > kMaxParamsBytes) return wrap::rejection("params too large");
  auto params = tavo_core::json_reader::read(params_json);
  if (!params || !params->is_object()) return wrap::rejection("params must be a JSON object");
  for (const auto& fallback : zarvo_graph::action_registry::tavo_action_defaults(action_id)) {
    const std::string name(fallback.name);
    const auto member = params->find(name);
    const bool blank = member == params->end() ||
                       (member->is_string() && tavo_core::unicode::trim(member->get_ref<const std::string&>()).empty());
    if (blank) (*params)[name] = std::string(fallback.text);
  }
  const auto suite = state->suite();
  if (!suite || !suite->own_actions) return wrap::rejection(unavailable_text(*state));
  auto answer = suite->own_actions->run_action(action_id, tavo_core::json_writer::to_text(*params, {.sort_keys = true}));
  if (!answer) return wrap::rejection(answer.error());
  return kRunSuiteOwnAction.reply(own_action_line(*state, *answer));
}

constexpr auto kOpenSuiteAskLink = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("rowId"));
Outcome body_open_suite_ask_link(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOpenSuiteAskLink));
  return wrap::rejection(unavailable_text(*std::get<0>(args)));
}

using enum Executor;

// What the page passes to the commands without bodies and gets back, typed by the C++ values
// their bodies will read and answer with.
constexpr ArgSignature kResolveSentenceArgs[] = {{"sentence", wrap::ts_of<std::string>}};

constexpr CommandRow kRows[] = {
    {"invoke_suite_action", async_future, kMain, kInvokeSuiteAction.signature(), body_invoke_suite_action},
    {"open_suite_ask_link", async_future, kMain, kOpenSuiteAskLink.signature(), body_open_suite_ask_link},
    {"refresh_suite_contacts", async_future, kMain, kRefreshSuiteContacts.signature(), body_refresh_suite_contacts},
    {"resolve_sentence", async_future, kMain,
     {kResolveSentenceArgs, wrap::ts_of<std::vector<ipc::SentenceProposal>>}},
    {"retry_suite_sync", async_future, kMain, kRetrySuiteSync.signature(), body_retry_suite_sync},
    {"run_suite_own_action", async_future, kMain, kRunSuiteOwnAction.signature(), body_run_suite_own_action},
    {"suite_commands", async_future, kMain, kSuiteCommands.signature(), body_suite_commands},
    {"suite_intent_availability", async_future, kMain, {{}, wrap::ts_of<ipc::IntentAvailability>}},
    {"suite_search", async_future, kMain, kSuiteSearch.signature(), body_suite_search},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::suite
