#include "ipc/snapshot_tables.hpp"

#include "ipc/snapshot_kinds.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<StatusItem>& status_item_table() {
  using R = StatusItem;
  static const Table<R> table{"StatusItem", {
      field("iconState", &R::icon_state, enumeration<IconState>()),
      field("title", &R::title, text()),
      field("tooltip", &R::tooltip, text()),
      field("label", &R::label, text()),
      field("windowTitle", &R::window_title, text()),
      field("dotColors", &R::dot_colors, list(text())),
  }};
  return table;
}

const Table<RunningTimer>& running_timer_table() {
  using R = RunningTimer;
  static const Table<R> table{"RunningTimer", {
      field("entryId", &R::entry_id, text()),
      field("startedAt", &R::started_at, instant()),
      field("description", &R::description, optional(text())),
      field("projectId", &R::project_id, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("clientId", &R::client_id, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("clientColor", &R::client_color, optional(text())),
      field("billable", &R::billable, flag()),
      field("isAgentSession", &R::is_agent_session, flag()),
      field("lastHeartbeat", &R::last_heartbeat, optional(instant())),
  }};
  return table;
}

const Table<PanelProject>& panel_project_table() {
  using R = PanelProject;
  static const Table<R> table{"PanelProject", {
      field("id", &R::id, text()),
      field("clientId", &R::client_id, text()),
      field("name", &R::name, text()),
      field("totals", &R::totals, core_record(live_total_table)),
      field("runningEntryIds", &R::running_entry_ids, list(text())),
  }};
  return table;
}

const Table<PanelClient>& panel_client_table() {
  using R = PanelClient;
  static const Table<R> table{"PanelClient", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
      field("color", &R::color, optional(text())),
      field("currencyCode", &R::currency_code, text()),
      field("totals", &R::totals, core_record(live_total_table)),
      field("projects", &R::projects, list(record(panel_project_table))),
      field("hasRunningTimer", &R::has_running_timer, flag()),
  }};
  return table;
}

const Table<EntryHighlight>& entry_highlight_table() {
  using R = EntryHighlight;
  static const Table<R> table{"EntryHighlight", {
      field("entryId", &R::entry_id, text()),
      field("clientId", &R::client_id, optional(text())),
      field("projectId", &R::project_id, optional(text())),
      field("until", &R::until, instant()),
  }};
  return table;
}

const Table<PanelData>& panel_data_table() {
  using R = PanelData;
  static const Table<R> table{"PanelData", {
      field("period", &R::period, enumeration<Period>()),
      field("range", &R::range, core_record(date_range_table)),
      field("totals", &R::totals, core_record(live_total_table)),
      field("clients", &R::clients, list(record(panel_client_table))),
      field("clientsError", &R::clients_error, optional(text())),
      field("defaultExpandedClientIds", &R::default_expanded_client_ids, list(text())),
      field("visible", &R::visible, flag()),
      field("mode", &R::mode, enumeration<PanelMode>()),
      field("showOnboarding", &R::show_onboarding, flag()),
      field("highlight", &R::highlight, optional(record(entry_highlight_table))),
      field("firstPlayProjectId", &R::first_play_project_id, optional(text())),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
