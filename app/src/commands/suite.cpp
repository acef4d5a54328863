// The suite palette commands, the sentence resolution and this application's own suite
// actions. The search, the command list, the other applications' actions, the ask links and
// the contacts' refresh go to the suite store through the suite palette; the own actions run
// through the suite sync's handle and the sentences through the suite-intent code's.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "commands/ts_of.hpp"
#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/services/sentence_intents.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/shell/on_main.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_ai/cli/backends.hpp"
#include "zarvo_ai/cli/find.hpp"
#include "zarvo_graph/action_registry/palette.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/contact_presence.hpp"
#include "tavo_shell/plugins/opener.hpp"
#include "zarvo_mcp/suite_palette/palette.hpp"
#include "zarvo_mcp/suite_palette/search.hpp"

namespace tavo_app::commands::suite {

namespace {

// Parameters of an own action above this size are refused unread.
constexpr std::size_t kMaxParamsBytes = zarvo_mcp::suite_palette::kMaxParamsBytes;

std::string unavailable_text(const state::AppState& state) {
  return state.translate_with_args("main.palette.suite.unavailable");
}

constexpr std::string_view kPaletteLogTarget = "zarvo_mcp::suite_palette";

ipc::SuiteApp wire_app(zarvo_graph::SuiteApp app) { return static_cast<ipc::SuiteApp>(app.value()); }

ipc::SuiteCommand wire_command(zarvo_mcp::suite_palette::SuiteCommand command) {
  return {std::move(command.id),          std::move(command.action_id), wire_app(command.app),
          std::move(command.title),       std::move(command.client),    std::move(command.params_json),
          command.asks,                   command.running,              command.starts_in_background};
}

ipc::ActionOutcome wire_outcome(zarvo_mcp::suite_palette::SuiteActionOutcome::Kind kind) {
  using Kind = zarvo_mcp::suite_palette::SuiteActionOutcome::Kind;
  switch (kind) {
    case Kind::done: return ipc::ActionOutcome::done;
    case Kind::failed: return ipc::ActionOutcome::failed;
    case Kind::queued: return ipc::ActionOutcome::queued;
    case Kind::timer_running: return ipc::ActionOutcome::timer_running;
    case Kind::not_installed: return ipc::ActionOutcome::not_installed;
    case Kind::unknown_action: return ipc::ActionOutcome::unknown_action;
    case Kind::not_offered: return ipc::ActionOutcome::not_offered;
    case Kind::invalid_params: return ipc::ActionOutcome::invalid_params;
  }
  return ipc::ActionOutcome::unknown_action;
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

// Without a container or the suite sync's drain nothing is drained and the failure mark
// cannot clear; the page gets a fresh snapshot either way.
constexpr auto kRetrySuiteSync = wrap::command(wrap::answer<bool>, wrap::state);
Outcome body_retry_suite_sync(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRetrySuiteSync));
  const auto& state = *std::get<0>(args);
  const auto suite = state.suite();
  const bool clear = suite && suite->drain && suite->drain->drain_now();
  state.request_snapshot(false);
  return kRetrySuiteSync.reply(clear);
}

constexpr auto kSuiteCommands = wrap::command(wrap::answer<std::vector<ipc::SuiteCommand>>, wrap::state);
Outcome body_suite_commands(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSuiteCommands));
  const auto& state = *std::get<0>(args);
  const auto suite = state.suite();
  if (!suite) return kSuiteCommands.reply(std::vector<ipc::SuiteCommand>{});
  auto listed = zarvo_mcp::suite_palette::list_commands(suite->container, zarvo_graph::SuiteApp::Tavo, state.ui_language());
  if (!listed) return wrap::rejection(listed.error().message());
  std::vector<ipc::SuiteCommand> commands;
  for (auto& command : *listed) commands.push_back(wire_command(std::move(command)));
  return kSuiteCommands.reply(commands);
}

// Runs on a blocking-pool thread: the dispatcher waits up to 8 s for the run, which no async
// worker may wait for.
constexpr auto kInvokeSuiteAction = wrap::command(wrap::answer<ipc::SuiteActionResult>, wrap::state,
                                                  wrap::arg<std::string>("actionId"),
                                                  wrap::arg<std::string>("paramsJson"));
Outcome body_invoke_suite_action(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kInvokeSuiteAction));
  auto& [state, action_id, params_json] = args;
  const auto suite = state->suite();
  const auto container = suite ? std::optional<std::filesystem::path>(suite->container) : std::nullopt;
  auto outcome = zarvo_mcp::suite_palette::invoke(container, zarvo_graph::SuiteApp::Tavo, action_id, params_json,
                                                  unavailable_text(*state));
  if (!outcome) return wrap::rejection(outcome.error());
  return kInvokeSuiteAction.reply(
      ipc::SuiteActionResult{wire_outcome(outcome->kind), wire_app(outcome->app), std::move(outcome->line)});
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
  const auto blank = [&](const std::string& name) {
    const auto member = params->find(name);
    return member == params->end() ||
           (member->is_string() && tavo_core::unicode::trim(member->get_ref<const std::string&>()).empty());
  };
  for (const auto& fallback : zarvo_graph::action_registry::tavo_action_defaults(action_id)) {
    const std::string name(fallback.name);
    if (blank(name)) (*params)[name] = std::string(fallback.text);
  }
  // A sentence rarely says what the time went to, and the store takes no entry without a
  // description: the proposal's time is booked as the day review books a gap.
  if (action_id == "tavo.addTimeEntry" && blank("description"))
    (*params)["description"] = state->translate_with_args("timeline.backfill.suggestion");
  const auto suite = state->suite();
  if (!suite || !suite->own_actions) return wrap::rejection(unavailable_text(*state));
  auto answer = suite->own_actions->run_action(action_id, tavo_core::json_writer::to_text(*params, {.sort_keys = true}));
  if (!answer) return wrap::rejection(answer.error());
  return kRunSuiteOwnAction.reply(own_action_line(*state, *answer));
}

constexpr auto kOpenSuiteAskLink = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("rowId"));
Outcome body_open_suite_ask_link(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOpenSuiteAskLink));
  const auto& [state, row_id] = args;
  const auto suite = state->suite();
  if (!suite) return wrap::rejection(unavailable_text(*state));
  auto link = zarvo_mcp::suite_palette::ask_link(suite->container, zarvo_graph::SuiteApp::Tavo, row_id);
  if (!link) return wrap::rejection(link.error().message());
  if (!*link || !env.app) return wrap::rejection(unavailable_text(*state));
  // The listing took only a link into the action's own application, so it is opened as checked.
  return kOpenSuiteAskLink.reply(shell::settle_on_main(*env.app, [uri = **link](tavo_shell::App&, shell::Settle settle) {
    tavo_shell::opener::Opener::open_checked_uri(uri, std::move(settle));
  }));
}

// The AI command-line tool that turns sentences into suite actions.
enum class AgentCli { none, claude, codex };

// Claude Code before Codex, each only when its sessions are tracked and its program is found;
// none in demo mode.
AgentCli pick_agent_cli(const state::AppState& state) {
  const auto tracking = state.runtime().agent_tracking_enabled;
  if (state.demo()) return AgentCli::none;
  if (tracking.claude && zarvo_ai::cli::find_executable("claude")) return AgentCli::claude;
  if (tracking.codex && zarvo_ai::cli::find_executable("codex")) return AgentCli::codex;
  return AgentCli::none;
}

// The API host of the provider each tool talks to.
std::string_view agent_cli_host(AgentCli cli) { return cli == AgentCli::codex ? "api.openai.com" : "api.anthropic.com"; }

constexpr auto kSuiteIntentAvailability = wrap::command(wrap::answer<ipc::IntentAvailability>, wrap::state);
Outcome body_suite_intent_availability(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSuiteIntentAvailability));
  const auto& state = *std::get<0>(args);
  const auto cli = pick_agent_cli(state);
  if (cli != AgentCli::none)
    return kSuiteIntentAvailability.reply(
        ipc::IntentAvailability{ipc::IntentReadiness::cloud, std::string(agent_cli_host(cli)), std::nullopt, std::nullopt});
  const auto settings = state.translate_with_args("main.page.einstellungen") + " \u203A " +
                        state.translate_with_args("settings.pane.agents");
  return kSuiteIntentAvailability.reply(
      ipc::IntentAvailability{ipc::IntentReadiness::needs_model, std::nullopt, settings, std::nullopt});
}

// The first 500 characters of a sentence reach the prompt.
constexpr std::size_t kSentenceChars = 500;

std::unique_ptr<zarvo_ai::AiBackend> agent_cli_backend(AgentCli cli) {
  if (cli == AgentCli::codex) return std::make_unique<zarvo_ai::cli::CodexCli>();
  return std::make_unique<zarvo_ai::cli::ClaudeCli>(zarvo_ai::cli::ClaudeCli::new_haiku());
}

// Runs on a blocking-pool thread: the AI tool's child may take minutes, which no async worker
// may wait for.
constexpr auto kResolveSentence = wrap::command(wrap::answer<std::vector<ipc::SentenceProposal>>, wrap::state,
                                                wrap::arg<std::string>("sentence"));
Outcome body_resolve_sentence(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kResolveSentence));
  auto& [state, sentence] = args;
  const auto cli = pick_agent_cli(*state);
  if (cli == AgentCli::none) return wrap::rejection(state->translate_with_args("main.palette.intent.noModel"));
  const auto suite = state->suite();
  if (!suite) return wrap::rejection(unavailable_text(*state));
  if (!suite->intents) return wrap::rejection(unavailable_text(*state));
  const auto backend = agent_cli_backend(cli);
  const auto language = state->ui_language();
  const auto failed = state->translate_with_args("main.palette.intent.failed");
  services::SentenceAsk ask{std::string(tavo_core::unicode::first_chars(sentence, kSentenceChars)), language, {}};
  tavo_core::Result<services::OfferedActions, std::string> offered = [&] {
    // The reader closes before the tool runs.
    auto reader = zarvo_graph::GraphReader::open(suite->container);
    return suite->intents->offered_actions(reader, suite->container);
  }();
  if (!offered) return wrap::rejection(offered.error());
  ask.now = tavo_core::Instant::now();
  if (tavo_core::unicode::trim(ask.sentence).empty() || offered->empty())
    return kResolveSentence.reply(std::vector<ipc::SentenceProposal>{});
  auto proposals = suite->intents->resolve(*backend, suite->container, *offered, ask);
  if (!proposals) {
    tavo_core::log::warn(kPaletteLogTarget, "palette sentence not resolved: {}", proposals.error());
    return wrap::rejection(failed);
  }
  return kResolveSentence.reply(*proposals);
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"invoke_suite_action", blocking, kMain, kInvokeSuiteAction.signature(), body_invoke_suite_action},
    {"open_suite_ask_link", async_future, kMain, kOpenSuiteAskLink.signature(), body_open_suite_ask_link},
    {"refresh_suite_contacts", async_future, kMain, kRefreshSuiteContacts.signature(), body_refresh_suite_contacts},
    {"resolve_sentence", blocking, kMain, kResolveSentence.signature(), body_resolve_sentence},
    {"retry_suite_sync", async_future, kMain, kRetrySuiteSync.signature(), body_retry_suite_sync},
    {"run_suite_own_action", async_future, kMain, kRunSuiteOwnAction.signature(), body_run_suite_own_action},
    {"suite_commands", async_future, kMain, kSuiteCommands.signature(), body_suite_commands},
    {"suite_intent_availability", async_future, kMain, kSuiteIntentAvailability.signature(),
     body_suite_intent_availability},
    {"suite_search", async_future, kMain, kSuiteSearch.signature(), body_suite_search},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::suite
