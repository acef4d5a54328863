#include "ipc/snapshot_tables.hpp"

#include "ipc/snapshot_kinds.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<RoundingRule>& rounding_rule_table() {
  using R = RoundingRule;
  static const Table<R> table{"RoundingRule", {
      field<&R::increment_minutes>("incrementMinutes", int32()),
      field<&R::mode>("mode", enumeration<tavo_core::RoundingMode>()),
  }};
  return table;
}

const Table<RunningPart>& running_part_table() {
  using R = RunningPart;
  static const Table<R> table{"RunningPart", {
      field<&R::entry_id>("entryId", text()),
      field<&R::started_at>("startedAt", instant()),
      field<&R::billable>("billable", flag()),
      field<&R::hourly_rate>("hourlyRate", sent_decimal()),
      field<&R::rounding>("rounding", core_record(rounding_rule_table)),
  }};
  return table;
}

const Table<LiveTotal>& live_total_table() {
  using R = LiveTotal;
  static const Table<R> table{"LiveTotal", {
      field<&R::base_minutes>("baseMinutes", int64()),
      field<&R::base_earnings>("baseEarnings", sent_decimal()),
      field<&R::currency_code>("currencyCode", text()),
      field<&R::running>("running", list(core_record(running_part_table))),
  }};
  return table;
}

const Table<DateRange>& date_range_table() {
  using R = DateRange;
  static const Table<R> table{"DateRange", {
      field<&R::start>("start", optional(instant())),
      field<&R::end>("end", optional(instant())),
  }};
  return table;
}

const Table<tavo_core::Span>& time_span_table() {
  using R = tavo_core::Span;
  static const Table<R> table{"TimeSpan", {
      field<&R::start>("start", instant()),
      field<&R::end>("end", instant()),
  }};
  return table;
}

const Table<tavo_core::calc::day_timeline::TimelineBlock>& timeline_block_table() {
  using R = tavo_core::calc::day_timeline::TimelineBlock;
  static const Table<R> table{"TimelineBlock", {
      field<&R::entry_id>("entryId", text()),
      field<&R::start>("start", instant()),
      field<&R::end>("end", instant()),
      field<&R::lane>("lane", int32()),
      field<&R::unassigned>("unassigned", flag()),
      field<&R::running>("running", flag()),
      field<&R::color>("color", optional(text())),
      field<&R::description>("description", optional(text())),
      field<&R::notes>("notes", optional(text())),
      field<&R::client_name>("clientName", optional(text())),
      field<&R::project_name>("projectName", optional(text())),
      field<&R::project_id>("projectId", optional(text())),
  }};
  return table;
}

const Table<tavo_core::calc::day_timeline::TimelineSegment>& timeline_segment_table() {
  using R = tavo_core::calc::day_timeline::TimelineSegment;
  static const Table<R> table{"TimelineSegment", {
      field<&R::start>("start", instant()),
      field<&R::end>("end", instant()),
      field<&R::top_apps>("topApps", list(text())),
      field<&R::top_titles>("topTitles", list(text())),
  }};
  return table;
}

const Table<DayTimeline>& day_timeline_table() {
  using R = DayTimeline;
  static const Table<R> table{"DayTimeline", {
      field<&R::day_offset>("dayOffset", int32()),
      field<&R::day_start>("dayStart", instant()),
      field<&R::day_end>("dayEnd", instant()),
      field<&R::is_today>("isToday", flag()),
      field<&R::window>("window", record(time_span_table)),
      field<&R::hour_ticks>("hourTicks", list(instant())),
      field<&R::blocks>("blocks", list(core_record(timeline_block_table))),
      field<&R::lane_count>("laneCount", int32()),
      field<&R::gaps>("gaps", list(record(time_span_table))),
      field<&R::segments>("segments", list(core_record(timeline_segment_table))),
      field<&R::tracked_seconds>("trackedSeconds", int64()),
      field<&R::unassigned_count>("unassignedCount", int32()),
      field<&R::capture_enabled>("captureEnabled", flag()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
