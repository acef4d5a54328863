#include "ipc/snapshot_tables.hpp"

#include "ipc/snapshot_kinds.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<RoundingRule>& rounding_rule_table() {
  using R = RoundingRule;
  static const Table<R> table{"RoundingRule", {
      field("incrementMinutes", &R::increment_minutes, int32()),
      field("mode", &R::mode, enumeration<tavo_core::RoundingMode>()),
  }};
  return table;
}

const Table<RunningPart>& running_part_table() {
  using R = RunningPart;
  static const Table<R> table{"RunningPart", {
      field("entryId", &R::entry_id, text()),
      field("startedAt", &R::started_at, instant()),
      field("billable", &R::billable, flag()),
      field("hourlyRate", &R::hourly_rate, sent_decimal()),
      field("rounding", &R::rounding, core_record(rounding_rule_table)),
  }};
  return table;
}

const Table<LiveTotal>& live_total_table() {
  using R = LiveTotal;
  static const Table<R> table{"LiveTotal", {
      field("baseMinutes", &R::base_minutes, int64()),
      field("baseEarnings", &R::base_earnings, sent_decimal()),
      field("currencyCode", &R::currency_code, text()),
      field("running", &R::running, list(core_record(running_part_table))),
  }};
  return table;
}

const Table<DateRange>& date_range_table() {
  using R = DateRange;
  static const Table<R> table{"DateRange", {
      field("start", &R::start, optional(instant())),
      field("end", &R::end, optional(instant())),
  }};
  return table;
}

const Table<tavo_core::Span>& time_span_table() {
  using R = tavo_core::Span;
  static const Table<R> table{"TimeSpan", {
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
  }};
  return table;
}

const Table<tavo_core::calc::day_timeline::TimelineBlock>& timeline_block_table() {
  using R = tavo_core::calc::day_timeline::TimelineBlock;
  static const Table<R> table{"TimelineBlock", {
      field("entryId", &R::entry_id, text()),
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("lane", &R::lane, int32()),
      field("unassigned", &R::unassigned, flag()),
      field("running", &R::running, flag()),
      field("color", &R::color, optional(text())),
      field("description", &R::description, optional(text())),
      field("notes", &R::notes, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("projectId", &R::project_id, optional(text())),
  }};
  return table;
}

const Table<tavo_core::calc::day_timeline::TimelineSegment>& timeline_segment_table() {
  using R = tavo_core::calc::day_timeline::TimelineSegment;
  static const Table<R> table{"TimelineSegment", {
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("topApps", &R::top_apps, list(text())),
      field("topTitles", &R::top_titles, list(text())),
  }};
  return table;
}

const Table<DayTimeline>& day_timeline_table() {
  using R = DayTimeline;
  static const Table<R> table{"DayTimeline", {
      field("dayOffset", &R::day_offset, int32()),
      field("dayStart", &R::day_start, instant()),
      field("dayEnd", &R::day_end, instant()),
      field("isToday", &R::is_today, flag()),
      field("window", &R::window, record(time_span_table)),
      field("hourTicks", &R::hour_ticks, list(instant())),
      field("blocks", &R::blocks, list(core_record(timeline_block_table))),
      field("laneCount", &R::lane_count, int32()),
      field("gaps", &R::gaps, list(record(time_span_table))),
      field("segments", &R::segments, list(core_record(timeline_segment_table))),
      field("trackedSeconds", &R::tracked_seconds, int64()),
      field("unassignedCount", &R::unassigned_count, int32()),
      field("captureEnabled", &R::capture_enabled, flag()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
