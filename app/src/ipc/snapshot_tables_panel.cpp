#include "ipc/snapshot_tables.hpp"

#include "ipc/snapshot_kinds.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<StatusItem>& status_item_table() {
  using R = StatusItem;
  static const Table<R> table{"StatusItem", {
      field<&R::icon_state>("iconState", enumeration<IconState>()),
      field<&R::title>("title", text()),
      field<&R::tooltip>("tooltip", text()),
      field<&R::label>("label", text()),
      field<&R::window_title>("windowTitle", text()),
      field<&R::dot_colors>("dotColors", list(text())),
  }};
  return table;
}

const Table<RunningTimer>& running_timer_table() {
  using R = RunningTimer;
  static const Table<R> table{"RunningTimer", {
      field<&R::entry_id>("entryId", text()),
      field<&R::started_at>("startedAt", instant()),
      field<&R::description>("description", optional(text())),
      field<&R::project_id>("projectId", optional(text())),
      field<&R::project_name>("projectName", optional(text())),
      field<&R::client_id>("clientId", optional(text())),
      field<&R::client_name>("clientName", optional(text())),
      field<&R::client_color>("clientColor", optional(text())),
      field<&R::billable>("billable", flag()),
      field<&R::is_agent_session>("isAgentSession", flag()),
      field<&R::last_heartbeat>("lastHeartbeat", optional(instant())),
  }};
  return table;
}

const Table<PanelProject>& panel_project_table() {
  using R = PanelProject;
  static const Table<R> table{"PanelProject", {
      field<&R::id>("id", text()),
      field<&R::client_id>("clientId", text()),
      field<&R::name>("name", text()),
      field<&R::totals>("totals", core_record(live_total_table)),
      field<&R::running_entry_ids>("runningEntryIds", list(text())),
  }};
  return table;
}

const Table<PanelClient>& panel_client_table() {
  using R = PanelClient;
  static const Table<R> table{"PanelClient", {
      field<&R::id>("id", text()),
      field<&R::name>("name", text()),
      field<&R::color>("color", optional(text())),
      field<&R::currency_code>("currencyCode", text()),
      field<&R::totals>("totals", core_record(live_total_table)),
      field<&R::projects>("projects", list(record(panel_project_table))),
      field<&R::has_running_timer>("hasRunningTimer", flag()),
  }};
  return table;
}

const Table<EntryHighlight>& entry_highlight_table() {
  using R = EntryHighlight;
  static const Table<R> table{"EntryHighlight", {
      field<&R::entry_id>("entryId", text()),
      field<&R::client_id>("clientId", optional(text())),
      field<&R::project_id>("projectId", optional(text())),
      field<&R::until>("until", instant()),
  }};
  return table;
}

const Table<PanelData>& panel_data_table() {
  using R = PanelData;
  static const Table<R> table{"PanelData", {
      field<&R::period>("period", enumeration<Period>()),
      field<&R::range>("range", core_record(date_range_table)),
      field<&R::totals>("totals", core_record(live_total_table)),
      field<&R::clients>("clients", list(record(panel_client_table))),
      field<&R::clients_error>("clientsError", optional(text())),
      field<&R::default_expanded_client_ids>("defaultExpandedClientIds", list(text())),
      field<&R::visible>("visible", flag()),
      field<&R::mode>("mode", enumeration<PanelMode>()),
      field<&R::show_onboarding>("showOnboarding", flag()),
      field<&R::highlight>("highlight", optional(record(entry_highlight_table))),
      field<&R::first_play_project_id>("firstPlayProjectId", optional(text())),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
