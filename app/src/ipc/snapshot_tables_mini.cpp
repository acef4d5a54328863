#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;

const Table<MiniTimerRow>& mini_timer_row_table() {
  using R = MiniTimerRow;
  static const Table<R> table{"MiniTimerRow", {
      field("entryId", &R::entry_id, text()),
      field("task", &R::task, text()),
      field("time", &R::time, text()),
      field("color", &R::color, text()),
      field("stopLabel", &R::stop_label, text()),
  }};
  return table;
}

const Table<MiniTimerProject>& mini_timer_project_table() {
  using R = MiniTimerProject;
  static const Table<R> table{"MiniTimerProject", {
      field("projectId", &R::project_id, text()),
      field("name", &R::name, text()),
      field("color", &R::color, optional(text())),
  }};
  return table;
}

const Table<MiniTimerLabels>& mini_timer_labels_table() {
  using R = MiniTimerLabels;
  static const Table<R> table{"MiniTimerLabels", {
      field("running", &R::running, text()),
      field("start", &R::start, text()),
      field("parallelHint", &R::parallel_hint, text()),
      field("open", &R::open, text()),
      field("toggle", &R::toggle, text()),
  }};
  return table;
}

const Table<MiniTimerView>& mini_timer_view_table() {
  using R = MiniTimerView;
  static const Table<R> table{"MiniTimerView", {
      field("iconState", &R::icon_state, enumeration<IconState>()),
      field("task", &R::task, optional(text())),
      field("time", &R::time, optional(text())),
      field("dotColors", &R::dot_colors, list(text())),
      field("overflow", &R::overflow, uint32()),
      field("a11yLabel", &R::a11y_label, text()),
      field("a11yHint", &R::a11y_hint, text()),
      field("entryId", &R::entry_id, optional(text())),
      field("color", &R::color, optional(text())),
      field("nextProjectId", &R::next_project_id, optional(text())),
      field("nextProjectName", &R::next_project_name, optional(text())),
      field("nextPrefix", &R::next_prefix, optional(text())),
      field("actionLabel", &R::action_label, optional(text())),
      field("rows", &R::rows, list(record(mini_timer_row_table))),
      field("projects", &R::projects, list(record(mini_timer_project_table))),
      field("labels", &R::labels, record(mini_timer_labels_table)),
      field("opensDown", &R::opens_down, flag()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
