#include "tavo_app/commands/registry.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tavo_app/context/acl.hpp"

namespace tavo_app::commands {
namespace {

std::string joined(const std::vector<std::string_view>& labels) {
  std::string text;
  for (auto label : labels) {
    if (!text.empty()) text += ",";
    text += label;
  }
  return text;
}

// Every command the native side answers: its name, where it runs, and the windows whose pages
// may call it (main, mini, nudge, panel; empty for the ones no page calls). The dispatcher's
// table and the access table both come from the registry, so this one list checks both.
TEST(CommandRegistry, IsTheOneListOfCommandsWithTheirExecutorsAndWindows) {
  struct Expected {
    std::string_view name;
    Executor executor;
    std::string_view windows;
  };
  const Expected expected[] = {
      {"accept_day_proposals", Executor::sync, "main"},
      {"add_manual_entry", Executor::sync, "main,panel"},
      {"agent_tools_status", Executor::async_future, "main"},
      {"assign_entry", Executor::sync, "main,panel"},
      {"backup_choose_folder", Executor::blocking, "main"},
      {"backup_create", Executor::blocking, "main"},
      {"backup_pick_file", Executor::blocking, "main"},
      {"backup_restore", Executor::blocking, "main"},
      {"backup_set_password", Executor::blocking, "main"},
      {"backup_status", Executor::sync, ""},
      {"check_for_updates", Executor::async_future, "main"},
      {"clear_error", Executor::sync, "panel"},
      {"close_main_window", Executor::dispatcher, "main,panel"},
      {"companion_revoke", Executor::async_future, "main"},
      {"companion_start_pairing", Executor::async_future, "main"},
      {"companion_status", Executor::async_future, "main"},
      {"configure_toggle_shortcut", Executor::async_future, "main"},
      {"create_client", Executor::sync, "main,panel"},
      {"create_project", Executor::sync, "main,panel"},
      {"delete_client", Executor::sync, "main"},
      {"delete_entry", Executor::sync, "main,panel"},
      {"delete_project", Executor::sync, "main"},
      {"delete_project_and_entries", Executor::sync, "main"},
      {"delete_saved_filter", Executor::sync, "main"},
      {"delete_webhook", Executor::blocking, "main"},
      {"dismiss_internal_hint", Executor::sync, "main"},
      {"download_update", Executor::async_future, "main"},
      {"ensure_internal_project", Executor::sync, "main,panel"},
      {"export_csv", Executor::blocking, ""},
      {"export_report_csv", Executor::blocking, "main"},
      {"export_timesheet_pdf", Executor::blocking, "main"},
      {"get_bucket_entries", Executor::sync, "main"},
      {"get_catalog", Executor::sync, "main,panel"},
      {"get_day_review", Executor::sync, "main"},
      {"get_day_timeline", Executor::sync, "main,panel"},
      {"get_entry", Executor::sync, "main,panel"},
      {"get_meeting_proposals", Executor::sync, "main"},
      {"get_project_entries", Executor::sync, "main"},
      {"get_report", Executor::blocking, "main"},
      {"get_snapshot", Executor::sync, "main,mini,nudge,panel"},
      {"install_mcp", Executor::async_future, "main"},
      {"install_update", Executor::async_future, "main"},
      {"invoke_suite_action", Executor::blocking, "main"},
      {"list_entries", Executor::sync, "main"},
      {"list_ignored_entries", Executor::sync, "main"},
      {"list_saved_filters", Executor::sync, "main"},
      {"list_webhook_deliveries", Executor::blocking, "main"},
      {"list_webhooks", Executor::blocking, "main"},
      {"main_set_dirty", Executor::dispatcher, "main,panel"},
      {"mcp_status", Executor::async_future, "main"},
      {"mini_timer_pointer", Executor::sync, "mini"},
      {"mini_timer_ready", Executor::sync, "mini"},
      {"mini_timer_report_size", Executor::sync, "mini"},
      {"mini_timer_reset_position", Executor::sync, "main"},
      {"nudge_act", Executor::blocking, "nudge,panel"},
      {"nudge_ready", Executor::sync, "nudge"},
      {"nudge_report_height", Executor::sync, "nudge"},
      {"onboarding_close", Executor::sync, "panel"},
      {"onboarding_complete_setup", Executor::blocking, "panel"},
      {"onboarding_reopen_setup", Executor::sync, "panel"},
      {"onboarding_set_phase", Executor::sync, "panel"},
      {"open_data_folder", Executor::blocking, "main,mini,nudge,panel"},
      {"open_external", Executor::blocking, "main,panel"},
      {"open_log_folder", Executor::blocking, "main"},
      {"open_main_window", Executor::async_future, "main,mini,panel"},
      {"open_reports_window", Executor::async_future, ""},
      {"open_settings_window", Executor::async_future, "panel"},
      {"open_suite_ask_link", Executor::async_future, "main"},
      {"panel_esc_root", Executor::sync, "panel"},
      {"panel_hide", Executor::sync, "panel"},
      {"panel_ready", Executor::sync, "panel"},
      {"panel_report_height", Executor::sync, "panel"},
      {"panel_set_hold", Executor::sync, "panel"},
      {"panel_set_modal", Executor::sync, "panel"},
      {"panel_set_period", Executor::sync, "panel"},
      {"panel_touch", Executor::sync, "main,panel"},
      {"permanently_delete_client", Executor::sync, "main"},
      {"permanently_delete_project", Executor::sync, ""},
      {"prepare_backfill", Executor::sync, "main,panel"},
      {"project_delete_plan", Executor::sync, "main"},
      {"quit_app", Executor::async_future, "main,mini,nudge,panel"},
      {"refresh_suite_contacts", Executor::async_future, "main"},
      {"reset_all_entries", Executor::blocking, "main"},
      {"resolve_idle_recovery", Executor::blocking, "panel"},
      {"resolve_recovery", Executor::blocking, "panel"},
      {"resolve_sentence", Executor::blocking, "main"},
      {"restore_client", Executor::sync, "main"},
      {"restore_project", Executor::sync, "main"},
      {"retry_suite_sync", Executor::async_future, "main"},
      {"reveal_path", Executor::blocking, "main"},
      {"run_suite_own_action", Executor::async_future, "main"},
      {"save_filter", Executor::sync, "main"},
      {"save_webhook", Executor::blocking, "main"},
      {"search_entries", Executor::sync, ""},
      {"send_feedback", Executor::async_future, "main"},
      {"set_agent_tool_enabled", Executor::async_future, "main"},
      {"set_day_proposal_dismissed", Executor::sync, "main"},
      {"set_entry_ignored", Executor::sync, "main,panel"},
      {"set_toggle_shortcut", Executor::async_future, "main"},
      {"start_timer", Executor::blocking, "main,mini,panel"},
      {"stop_all_timers", Executor::blocking, "main,panel"},
      {"stop_timer", Executor::blocking, "main,mini,panel"},
      {"stop_timer_at", Executor::blocking, "main,panel"},
      {"suite_commands", Executor::async_future, "main"},
      {"suite_intent_availability", Executor::async_future, "main"},
      {"suite_search", Executor::async_future, "main"},
      {"test_webhook", Executor::async_future, "main"},
      {"uninstall_mcp", Executor::async_future, ""},
      {"update_client", Executor::sync, "main"},
      {"update_entry", Executor::async_future, "main,panel"},
      {"update_project", Executor::sync, "main"},
      {"update_running_entry", Executor::blocking, "main,panel"},
      {"update_settings", Executor::sync, "main,panel"},
      {"whats_new_from_swift", Executor::sync, "main"},
      {"whats_new_media", Executor::async_future, "main"},
  };
  const auto access = context::acl::AccessTable::build();
  ASSERT_TRUE(access) << access.error();
  const auto table = command_table();
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(table[i].name, e.name) << "row " << i;
    EXPECT_EQ(table[i].executor, e.executor) << e.name;
    EXPECT_EQ(joined(window_labels(table[i].windows)), e.windows) << e.name;

    // The access table grants the command to exactly these windows, in the same words.
    EXPECT_EQ(joined(context::acl::windows_for(e.name)), e.windows) << e.name;
    std::string admitted;
    for (std::string_view window : {"main", "mini", "nudge", "panel"}) {
      if (!access->check(e.name, window, window, context::acl::CallerOrigin::local)) continue;
      if (!admitted.empty()) admitted += ",";
      admitted += window;
    }
    EXPECT_EQ(admitted, e.windows) << e.name;
  }
}

TEST(CommandRegistry, NameBoundsAreThoseOfTheRows) {
  const NameBounds bounds = name_bounds();
  EXPECT_EQ(bounds.shortest, 8u);   // "quit_app"
  EXPECT_EQ(bounds.longest, 26u);   // "delete_project_and_entries"
  std::set<std::size_t> lengths;
  for (const auto& row : command_table()) lengths.insert(row.name.size());
  EXPECT_EQ(*lengths.begin(), bounds.shortest);
  EXPECT_EQ(*lengths.rbegin(), bounds.longest);
  EXPECT_EQ(lengths.count(24), 0u);
  EXPECT_EQ(find_command("quit_app")->name, "quit_app");
  EXPECT_EQ(find_command("quit_ap"), nullptr);
}

}  // namespace
}  // namespace tavo_app::commands
