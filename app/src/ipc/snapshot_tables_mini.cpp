#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;

const Table<MiniTimerRow>& mini_timer_row_table() {
  using R = MiniTimerRow;
  static const Table<R> table{"MiniTimerRow", {
      field<&R::entry_id>("entryId", text()),
      field<&R::task>("task", text()),
      field<&R::time>("time", text()),
      field<&R::color>("color", text()),
      field<&R::stop_label>("stopLabel", text()),
  }};
  return table;
}

const Table<MiniTimerProject>& mini_timer_project_table() {
  using R = MiniTimerProject;
  static const Table<R> table{"MiniTimerProject", {
      field<&R::project_id>("projectId", text()),
      field<&R::name>("name", text()),
      field<&R::color>("color", optional(text())),
  }};
  return table;
}

const Table<MiniTimerLabels>& mini_timer_labels_table() {
  using R = MiniTimerLabels;
  static const Table<R> table{"MiniTimerLabels", {
      field<&R::running>("running", text()),
      field<&R::start>("start", text()),
      field<&R::parallel_hint>("parallelHint", text()),
      field<&R::open>("open", text()),
      field<&R::toggle>("toggle", text()),
  }};
  return table;
}

const Table<MiniTimerView>& mini_timer_view_table() {
  using R = MiniTimerView;
  static const Table<R> table{"MiniTimerView", {
      field<&R::icon_state>("iconState", enumeration<IconState>()),
      field<&R::task>("task", optional(text())),
      field<&R::time>("time", optional(text())),
      field<&R::dot_colors>("dotColors", list(text())),
      field<&R::overflow>("overflow", uint32()),
      field<&R::a11y_label>("a11yLabel", text()),
      field<&R::a11y_hint>("a11yHint", text()),
      field<&R::entry_id>("entryId", optional(text())),
      field<&R::color>("color", optional(text())),
      field<&R::next_project_id>("nextProjectId", optional(text())),
      field<&R::next_project_name>("nextProjectName", optional(text())),
      field<&R::next_prefix>("nextPrefix", optional(text())),
      field<&R::action_label>("actionLabel", optional(text())),
      field<&R::rows>("rows", list(record(mini_timer_row_table))),
      field<&R::projects>("projects", list(record(mini_timer_project_table))),
      field<&R::labels>("labels", record(mini_timer_labels_table)),
      field<&R::opens_down>("opensDown", flag()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
