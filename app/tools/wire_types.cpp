// Prints the page's wire types (frontend/bridge/wire.gen.ts): one TypeScript interface per
// record table of the native side, read from the same tables that decode and write the records,
// the settings file's records and their defaults, read from the settings tables, and the command
// table and typed command methods, read from the command rows.
// Run by the `wire_types` target; the test tavo_app.wire_types_current compares its output
// with the committed file.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "ipc/args_tables.hpp"
#include "ipc/report_types.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/commands/signatures.hpp"
#include "ipc/results_tables.hpp"
#include "ipc/snapshot_tables.hpp"
#include "settings/section_tables.hpp"
#include "tavo_core/json_writer.hpp"

namespace {

using namespace tavo_app::ipc::tables;
using tavo_app::json_fields::ts_interface;

// The records the native side sends: the snapshot's, the command results and event payloads.
void sent(std::string& out) {
  out += "\n" + ts_interface(rounding_rule_table(), false);
  out += "\n" + ts_interface(running_part_table(), false);
  out += "\n" + ts_interface(live_total_table(), false);
  out += "\n" + ts_interface(date_range_table(), false);
  out += "\n" + ts_interface(time_span_table(), false);
  out += "\n" + ts_interface(timeline_block_table(), false);
  out += "\n" + ts_interface(timeline_segment_table(), false);
  out += "\n" + ts_interface(day_timeline_table(), false);
  out += "\n" + ts_interface(status_item_table(), false);
  out += "\n" + ts_interface(running_timer_table(), false);
  out += "\n" + ts_interface(panel_project_table(), false);
  out += "\n" + ts_interface(panel_client_table(), false);
  out += "\n" + ts_interface(entry_highlight_table(), false);
  out += "\n" + ts_interface(panel_data_table(), false);
  out += "\n" + ts_interface(foreground_app_table(), false);
  out += "\n" + ts_interface(hotkey_state_table(), false);
  out += "\n" + ts_interface(mini_timer_shell_state_table(), false);
  out += "\n" + ts_interface(shell_state_table(), false);
  out += "\n" + ts_interface(suite_status_table(), false);
  out += "\n" + ts_interface(backup_failure_table(), false);
  out += "\n" + ts_interface(backup_status_table(), false);
  out += "\n" + ts_interface(onboarding_state_table(), false);
  out += "\n" + ts_interface(nudge_suggestion_table(), false);
  out += "\n" + ts_interface(review_summary_table(), false);
  out += "\n" + ts_interface(ai_session_summary_table(), false);
  out += "\n" + ts_interface(nudge_request_table(), false);
  out += "\n" + ts_interface(recovery_orphan_table(), false);
  out += "\n" + ts_interface(recovery_prompt_table(), false);
  out += "\n" + ts_interface(idle_recovery_item_table(), false);
  out += "\n" + ts_interface(idle_recovery_prompt_table(), false);
  out += "\n" + ts_interface(suggestion_reason_table(), false);
  out += "\n" + ts_interface(menu_suggestion_table(), false);
  out += "\n" + ts_interface(suggestion_chip_table(), false);
  out += "\n" + ts_interface(untracked_phase_table(), false);
  out += "\n" + ts_interface(unassigned_entry_table(), false);
  out += "\n" + ts_interface(app_snapshot_table(), false);
  out += "\n" + ts_interface(mini_timer_row_table(), false);
  out += "\n" + ts_interface(mini_timer_project_table(), false);
  out += "\n" + ts_interface(mini_timer_labels_table(), false);
  out += "\n" + ts_interface(mini_timer_view_table(), false);
  out += "\n" + ts_interface(entry_view_table(), false);
  out += "\n" + ts_interface(entry_search_result_table(), false);
  out += "\n" + ts_interface(backfill_proposal_table(), false);
  out += "\n" + ts_interface(project_delete_plan_table(), false);
  out += "\n" + ts_interface(day_proposal_table(), false);
  out += "\n" + ts_interface(day_review_table(), false);
  out += "\n" + ts_interface(proposal_accept_result_table(), false);
  out += "\n" + ts_interface(meeting_proposal_table(), false);
  out += "\n" + ts_interface(saved_filter_table(), false);
  out += "\n" + ts_interface(webhook_last_delivery_table(), false);
  out += "\n" + ts_interface(webhook_summary_table(), false);
  out += "\n" + ts_interface(webhook_delivery_view_table(), false);
  out += "\n" + ts_interface(agent_tool_status_table(), false);
  out += "\n" + ts_interface(backup_summary_table(), false);
  out += "\n" + ts_interface(backup_file_info_table(), false);
  out += "\n" + ts_interface(companion_pairing_view_table(), false);
  out += "\n" + ts_interface(phone_catalog_client_table(), false);
  out += "\n" + ts_interface(phone_catalog_project_table(), false);
  out += "\n" + ts_interface(update_metadata_table(), false);
  out += "\n" + ts_interface(feedback_submission_table(), false);
  out += "\n" + ts_interface(meeting_ref_table(), false);
  out += "\n" + ts_interface(suite_action_table(), false);
  out += "\n" + ts_interface(suite_command_table(), false);
  out += "\n" + ts_interface(choice_option_table(), false);
  out += "\n" + ts_interface(fact_choice_table(), false);
  out += "\n" + ts_interface(proposal_fact_table(), false);
  out += "\n" + ts_interface(sentence_proposal_table(), false);
  out += "\n" + ts_interface(meeting_facts_table(), false);
  out += "\n" + ts_interface(task_facts_table(), false);
  out += "\n" + ts_interface(time_entry_facts_table(), false);
  out += "\n" + ts_interface(call_facts_table(), false);
  out += "\n" + ts_interface(contact_facts_table(), false);
  out += "\n" + ts_interface(invoice_facts_table(), false);
  out += "\n" + ts_interface(expense_facts_table(), false);
  out += "\n" + ts_interface(suite_search_hit_table(), false);
  out += "\n" + ts_interface(pairing_offer_table(), false);
  out += "\n" + ts_interface(companion_status_table(), false);
  out += "\n" + ts_interface(suite_action_result_table(), false);
  out += "\n" + ts_interface(intent_availability_table(), false);
  out += "\n" + ts_interface(saved_path_table(), false);
  out += "\n" + ts_interface(update_check_table(), false);
  out += "\n" + ts_interface(webhook_test_result_table(), false);
  out += "\n" + ts_interface(tool_toggle_result_table(), false);
  out += "\n" + ts_interface(setup_result_table(), false);
  out += "\n" + ts_interface(mcp_client_status_table(), false);
  out += "\n" + ts_interface(mcp_status_table(), false);
  out += "\n" + ts_interface(alert_payload_table(), false);
  out += "\n" + ts_interface(toast_payload_table(), false);
  out += "\n" + ts_interface(panel_shown_payload_table(), false);
  out += "\n" + ts_interface(panel_hidden_payload_table(), false);
  out += "\n" + ts_interface(panel_overlay_payload_table(), false);
  out += "\n" + ts_interface(nudge_hide_payload_table(), false);
  out += "\n" + ts_interface(navigate_payload_table(), false);
  out += "\n" + ts_interface(update_progress_payload_table(), false);
}

// The settings file's record and its sections, as the snapshot carries them.
void settings(std::string& out) {
  using namespace tavo_app::settings;
  using tavo_app::settings::tables::table_of;
  out += "\n" + ts_interface(table_of<ReminderSettings>(), false);
  out += "\n" + ts_interface(table_of<IdleSettings>(), false);
  out += "\n" + ts_interface(table_of<MiniTimerSettings>(), false);
  out += "\n" + ts_interface(table_of<NudgeSettings>(), false);
  out += "\n" + ts_interface(table_of<BillingSettings>(), false);
  out += "\n" + ts_interface(table_of<BackupSettings>(), false);
  out += "\n" + ts_interface(table_of<AgentIdleMinutes>(), false);
  out += "\n" + ts_interface(table_of<AgentSettings>(), false);
  out += "\n" + ts_interface(table_of<UpdateSettings>(), false);
  out += "\n" + ts_interface(table_of<AppSettings>(), false);
  // What a missing settings file or section key reads as.
  out += "\nexport const DEFAULT_SETTINGS: AppSettings = " + tavo_core::json_writer::to_text(write_with(table_of<AppSettings>(), AppSettings{}), {.pretty = true}) + ";\n";
}

// The records the page sends as command arguments.
void received(std::string& out) {
  out += "\n" + ts_interface(client_input_table(), true);
  out += "\n" + ts_interface(project_input_table(), true);
  out += "\n" + ts_interface(report_query_table(), true);
  out += "\n" + ts_interface(start_timer_request_table(), true);
  out += "\n" + ts_interface(manual_entry_input_table(), true);
  out += "\n" + ts_interface(entry_update_table(), true);
  out += "\n" + ts_interface(saved_filter_input_table(), true);
  out += "\n" + ts_interface(running_entry_update_table(), true);
  out += "\n" + ts_interface(proposal_choice_table(), true);
  out += "\n" + ts_interface(webhook_input_table(), true);
  out += "\n" + ts_interface(onboarding_setup_input_table(), true);
  out += "\n" + ts_interface(backup_schedule_table(), true);
  out += "\n" + ts_interface(settings_patch_table(), true);
}

// The generated text: the committed file is its copy.
std::string wire_types() {
  std::string out =
      "// Generated by app/tools/wire_types.cpp from the native side's field tables; do not edit.\n"
      "// Regenerate with `make wire-types`.\n"
      // The catalogue's records are written by their own writer, described on the page's side.
      "import type { Catalog, Project } from './types';\n";
  sent(out);
  settings(out);
  out += tavo_app::ipc::report_ts_interfaces();
  received(out);
  const auto rows = tavo_app::commands::command_table();
  out += "\n" + tavo_app::commands::ts_command_table(rows);
  out += "\nexport type CommandName = keyof typeof COMMANDS;\n";
  out += "\n" + tavo_app::commands::ts_command_api(rows);
  out += "\n" + tavo_app::commands::ts_command_results(rows);
  return out;
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// No argument: prints the types. `--write FILE` writes them; `--check FILE` fails, saying how to
// regenerate, when FILE differs from them.
int main(int argc, char** argv) {
  const std::string text = wire_types();
  if (argc == 1) {
    std::cout << text;
    return std::cout.good() ? 0 : 1;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--write") {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out.good() ? 0 : 1;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    if (read_file(argv[2]) == text) return 0;
    std::cerr << argv[2] << " differs from the field tables' types: run `make wire-types` and commit the file.\n";
    return 1;
  }
  std::cerr << "usage: tavo_wire_types [--write FILE | --check FILE]\n";
  return 2;
}
