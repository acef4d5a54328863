#include "tavo_app/commands/dispatch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/app.hpp"
#include "tavo_app/commands/timers.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/shortcut.hpp"

namespace tavo_app::commands {
namespace wrap {

Args read_args(const InvokeCall& call) {
  if (call.bytes_payload) return Args{};
  return Args{nlohmann::json::parse(call.args_json, nullptr, false)};
}

tavo_core::Result<std::shared_ptr<state::AppState>, std::string> state_arg(const CommandEnv& env,
                                                                           const InvokeCall& call) {
  auto state = env.app ? env.app->registered_state() : nullptr;
  if (!state) return tavo_core::err(fmt::format("application state is not registered for command {}", call.command));
  return state;
}

void answer(const InvokeCall& call, const tavo_core::Result<std::string, std::string>& outcome) {
  if (outcome) {
    call.reply->resolve(outcome.value());
  } else {
    call.reply->reject(outcome.error());
  }
}

}  // namespace wrap

namespace {

// Each body decodes its parameters in declaration order (the injected ones first); the
// first that fails rejects the call and the handler does not run.
#define TAVO_DECODE(var, expr)                   \
  auto var##_decoded = (expr);                   \
  if (!var##_decoded) {                          \
    wrap::reject(call, var##_decoded.error());   \
    return;                                      \
  }                                              \
  auto var = std::move(var##_decoded).value()

void body_get_snapshot(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  call.reply->resolve(app::get_snapshot(*state));
}

void body_update_settings(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(patch, wrap::required<settings::SettingsPatch>(args, call, "patch"));
  auto done = app::update_settings(*state, patch, env.settings_effects.get());
  if (!done) return wrap::reject(call, done.error());
  wrap::resolve_null(call);
}

void body_clear_error(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  app::clear_error(*state);
  wrap::resolve_null(call);
}

void body_dismiss_internal_hint(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  app::dismiss_internal_hint(*state);
  wrap::resolve_null(call);
}

void body_backup_status(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  call.reply->resolve(ipc::backup_status_text(app::backup_status(*state)));
}

void body_configure_toggle_shortcut(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  wrap::reject(call, app::configure_toggle_shortcut(*state));
}

bool has_shortcut(const CommandEnv& env) { return env.shortcut != nullptr; }

void body_set_toggle_shortcut(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(accelerator, wrap::required<std::string>(args, call, "accelerator"));
  auto applied = app::set_toggle_shortcut(*state, *env.shortcut, accelerator);
  if (!applied) return wrap::reject(call, applied.error());
  call.reply->resolve(ipc::hotkey_state_text(applied.value()));
}

void body_quit_app(const CommandEnv& env, InvokeCall call) {
  app::quit_app(env.app);
  wrap::resolve_null(call);
}

void body_whats_new_from_swift(const CommandEnv&, InvokeCall call) {
  call.reply->resolve(app::whats_new_from_swift() ? "true" : "false");
}

// The timer commands answer from the blocking pool once their closure has run.
template <class T>
commands::timers::Done<T> answering(InvokeCall call) {
  return [call = std::move(call)](commands::timers::CommandResult<T> outcome) {
    if (!outcome) return wrap::reject(call, outcome.error());
    if constexpr (std::is_void_v<T>) {
      wrap::resolve_null(call);
    } else {
      call.reply->resolve(tavo_shell::json_string(outcome.value()));
    }
  };
}

void body_start_timer(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(request, wrap::required<ipc::StartTimerRequest>(args, call, "request"));
  timers::start_timer(*env.runtime, std::move(state), std::move(request), answering<std::string>(std::move(call)));
}

void body_stop_timer(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(entry_id, wrap::required<std::string>(args, call, "entryId"));
  timers::stop_timer(*env.runtime, std::move(state), std::move(entry_id), answering<void>(std::move(call)));
}

void body_stop_timer_at(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(entry_id, wrap::required<std::string>(args, call, "entryId"));
  TAVO_DECODE(end_time, wrap::required<tavo_core::Instant>(args, call, "endTime"));
  timers::stop_timer_at(*env.runtime, std::move(state), std::move(entry_id), end_time, answering<void>(std::move(call)));
}

void body_stop_all_timers(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  timers::stop_all_timers(*env.runtime, std::move(state), answering<void>(std::move(call)));
}

void body_update_running_entry(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(entry_id, wrap::required<std::string>(args, call, "entryId"));
  TAVO_DECODE(input, wrap::required<ipc::RunningEntryUpdate>(args, call, "input"));
  timers::update_running_entry(*env.runtime, std::move(state), std::move(entry_id), std::move(input),
                               answering<void>(std::move(call)));
}

bool has_nudge_actions(const CommandEnv& env) { return env.nudge_actions != nullptr; }

void body_nudge_act(const CommandEnv& env, InvokeCall call) {
  TAVO_DECODE(state, wrap::state_arg(env, call));
  const auto args = wrap::read_args(call);
  TAVO_DECODE(nudge_id, wrap::required<std::string>(args, call, "nudgeId"));
  TAVO_DECODE(action, wrap::required<ipc::NudgeAction>(args, call, "action"));
  timers::nudge_act(*env.runtime, std::move(state), env.nudge_actions, std::move(nudge_id), action,
                    answering<void>(std::move(call)));
}

#undef TAVO_DECODE

constexpr std::array kTable = std::to_array<CommandEntry>({
{"accept_day_proposals", Executor::sync},
    {"add_manual_entry", Executor::sync},
    {"agent_tools_status", Executor::async_future},
    {"assign_entry", Executor::sync},
    {"backup_choose_folder", Executor::blocking},
    {"backup_create", Executor::blocking},
    {"backup_pick_file", Executor::blocking},
    {"backup_restore", Executor::blocking},
    {"backup_set_password", Executor::blocking},
    {"backup_status", Executor::sync, body_backup_status},
    {"check_for_updates", Executor::async_future},
    {"clear_error", Executor::sync, body_clear_error},
    {"close_main_window", Executor::sync},
    {"companion_revoke", Executor::async_future},
    {"companion_start_pairing", Executor::async_future},
    {"companion_status", Executor::async_future},
    {"configure_toggle_shortcut", Executor::async_future, body_configure_toggle_shortcut},
    {"create_client", Executor::sync},
    {"create_project", Executor::sync},
    {"delete_client", Executor::sync},
    {"delete_entry", Executor::sync},
    {"delete_project", Executor::sync},
    {"delete_project_and_entries", Executor::sync},
    {"delete_saved_filter", Executor::sync},
    {"delete_webhook", Executor::blocking},
    {"dismiss_internal_hint", Executor::sync, body_dismiss_internal_hint},
    {"download_update", Executor::async_future},
    {"ensure_internal_project", Executor::sync},
    {"export_csv", Executor::blocking},
    {"export_report_csv", Executor::blocking},
    {"export_timesheet_pdf", Executor::blocking},
    {"get_bucket_entries", Executor::sync},
    {"get_catalog", Executor::sync},
    {"get_day_review", Executor::sync},
    {"get_day_timeline", Executor::sync},
    {"get_entry", Executor::sync},
    {"get_meeting_proposals", Executor::sync},
    {"get_project_entries", Executor::sync},
    {"get_report", Executor::blocking},
    {"get_snapshot", Executor::sync, body_get_snapshot},
    {"install_mcp", Executor::async_future},
    {"install_update", Executor::async_future},
    {"invoke_suite_action", Executor::async_future},
    {"list_entries", Executor::sync},
    {"list_ignored_entries", Executor::sync},
    {"list_saved_filters", Executor::sync},
    {"list_webhook_deliveries", Executor::blocking},
    {"list_webhooks", Executor::blocking},
    {"main_set_dirty", Executor::sync},
    {"mcp_status", Executor::async_future},
    {"mini_timer_pointer", Executor::sync},
    {"mini_timer_ready", Executor::sync},
    {"mini_timer_report_size", Executor::sync},
    {"mini_timer_reset_position", Executor::sync},
    {"nudge_act", Executor::blocking, body_nudge_act, has_nudge_actions},
    {"nudge_ready", Executor::sync},
    {"nudge_report_height", Executor::sync},
    {"onboarding_close", Executor::sync},
    {"onboarding_complete_setup", Executor::blocking},
    {"onboarding_reopen_setup", Executor::sync},
    {"onboarding_set_phase", Executor::sync},
    {"open_data_folder", Executor::sync},
    {"open_external", Executor::sync},
    {"open_log_folder", Executor::sync},
    {"open_main_window", Executor::async_future},
    {"open_reports_window", Executor::async_future},
    {"open_settings_window", Executor::async_future},
    {"open_suite_ask_link", Executor::async_future},
    {"panel_esc_root", Executor::sync},
    {"panel_hide", Executor::sync},
    {"panel_ready", Executor::sync},
    {"panel_report_height", Executor::sync},
    {"panel_set_hold", Executor::sync},
    {"panel_set_modal", Executor::sync},
    {"panel_set_period", Executor::sync},
    {"panel_touch", Executor::sync},
    {"permanently_delete_client", Executor::sync},
    {"permanently_delete_project", Executor::sync},
    {"prepare_backfill", Executor::sync},
    {"project_delete_plan", Executor::sync},
    {"quit_app", Executor::async_future, body_quit_app},
    {"refresh_suite_contacts", Executor::async_future},
    {"reset_all_entries", Executor::blocking},
    {"resolve_idle_recovery", Executor::blocking},
    {"resolve_recovery", Executor::blocking},
    {"resolve_sentence", Executor::async_future},
    {"restore_client", Executor::sync},
    {"restore_project", Executor::sync},
    {"retry_suite_sync", Executor::async_future},
    {"reveal_path", Executor::sync},
    {"run_suite_own_action", Executor::async_future},
    {"save_filter", Executor::sync},
    {"save_webhook", Executor::blocking},
    {"search_entries", Executor::sync},
    {"send_feedback", Executor::async_future},
    {"set_agent_tool_enabled", Executor::async_future},
    {"set_day_proposal_dismissed", Executor::sync},
    {"set_entry_ignored", Executor::sync},
    {"set_toggle_shortcut", Executor::async_future, body_set_toggle_shortcut, has_shortcut},
    {"start_timer", Executor::blocking, body_start_timer},
    {"stop_all_timers", Executor::blocking, body_stop_all_timers},
    {"stop_timer", Executor::blocking, body_stop_timer},
    {"stop_timer_at", Executor::blocking, body_stop_timer_at},
    {"suite_commands", Executor::async_future},
    {"suite_intent_availability", Executor::async_future},
    {"suite_search", Executor::async_future},
    {"test_webhook", Executor::async_future},
    {"uninstall_mcp", Executor::async_future},
    {"update_client", Executor::sync},
    {"update_entry", Executor::async_future},
    {"update_project", Executor::sync},
    {"update_running_entry", Executor::blocking, body_update_running_entry},
    {"update_settings", Executor::sync, body_update_settings},
    {"whats_new_from_swift", Executor::sync, body_whats_new_from_swift},
    {"whats_new_media", Executor::async_future},
});

constexpr bool names_sorted() {
  for (std::size_t i = 1; i < kTable.size(); ++i) {
    if (!(kTable[i - 1].name < kTable[i].name)) return false;
  }
  return true;
}
static_assert(names_sorted(), "the command table is looked up by binary search");

constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 26;

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  auto it = std::lower_bound(kTable.begin(), kTable.end(), name,
                             [](const CommandEntry& entry, std::string_view n) { return entry.name < n; });
  return it != kTable.end() && it->name == name ? &*it : nullptr;
}

bool invoke_handler(const CommandEnv& env, InvokeCall call) {
  const CommandEntry* entry = find_command(call.command);
  if (entry == nullptr || entry->body == nullptr) return false;
  if (entry->available != nullptr && !entry->available(env)) return false;
  if (entry->executor == Executor::sync) {
    entry->body(env, std::move(call));
    return true;
  }
  // The task owns the call; the runtime runs it to its end and nothing cancels it. Blocking
  // bodies move their own work onto the blocking pool.
  env.runtime->spawn([env, body = entry->body, call = std::move(call)]() mutable { body(env, std::move(call)); });
  return true;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

void InvokeDispatcher::dispatch(tavo_shell::Invocation call, tavo_shell::ReplyPtr reply) {
  InvokeCall invoke{std::move(call.command), std::move(call.args_json), false, call.source.window_label, reply};
  const std::string name = invoke.command;
  if (!invoke_handler(env_, std::move(invoke))) reply->reject(not_found_text(name));
}

}  // namespace tavo_app::commands
