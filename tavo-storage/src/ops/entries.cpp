#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "span_math.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/internal_client.hpp"
#include "tavo_core/time.hpp"
#include "ops/entries.hpp"
#include "ops/rows.hpp"
#include "../rows.hpp"  // the row mappers, not ops/rows.hpp beside this file

namespace tavo_storage::ops {

namespace sqlite = zarvo_graph::sqlite;
namespace calendar = tavo_core::calc::calendar;
using tavo_core::Instant;
using tavo_core::truncate_to_millis;

namespace {

constexpr std::int64_t kMillisPerMinute = 60'000;

// A float of whole units toward zero, saturated to 32 bits; NaN gives the fallback.
std::int32_t saturating_int32(double value, std::int32_t nan_value) {
  if (std::isnan(value)) return nan_value;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

StoreResult<std::vector<tavo_core::TimeEntry>> entries_of(sqlite::Statement& stmt) {
  std::vector<tavo_core::TimeEntry> entries;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, stmt.step());
    if (!more) return entries;
    TAVO_ASSIGN_OR_RETURN(auto entry, rows::map_entry_row(stmt));
    entries.push_back(std::move(entry));
  }
}

}  // namespace

Instant end_after_start(Instant end, Instant start, TimeZone zone) {
  if (end >= start) return end;
  const double days = std::trunc(tavo_core::seconds_between(end, start) / 86400.0) + 1.0;
  return calendar::add_in_zone(calendar::Calendar{zone}, calendar::CalendarUnit::day, saturating_int32(days, 1), end);
}

std::int32_t duration_minutes(Instant start, Instant end, TimeZone zone) {
  const Instant moved = end_after_start(end, start, zone);
  const double minutes = std::trunc(tavo_core::seconds_between(start, moved) / 60.0);
  if (minutes < 1.0) return 0;
  return saturating_int32(minutes, 0);
}

std::int32_t minutes_between_clamped(Instant from, Instant to) {
  const std::int64_t millis = span_math::millis_between(from, to);
  if (millis < 0) return 0;
  return span_math::saturate_to_int32(millis / kMillisPerMinute);
}

StoreResult<EntryWithRelations> end_entry_at(sqlite::Connection& connection, std::string_view entry_id, Instant end,
                                             Instant now) {
  TAVO_ASSIGN_OR_RETURN(auto stored, get_entry(connection, entry_id));
  if (!stored) return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
  tavo_core::TimeEntry entry = std::move(*stored);
  if (!entry.start_time) {
    return tavo_core::err(StoreError(TimeEntryError::validation_failed("Time entry has no start time")));
  }
  const Instant ended = truncate_to_millis(end);
  entry.end_time = ended;
  entry.duration = span_math::saturate_to_int32(std::max<std::int64_t>(0, span_math::millis_between(*entry.start_time, ended)) /
                                                kMillisPerMinute);
  entry.is_running = false;
  entry.updated_at = truncate_to_millis(now);
  TAVO_TRY(write_entry(connection, entry));
  return entry_with_relations(connection, entry);
}

StoreResult<WrittenEntry> stop_entry_at(sqlite::Connection& connection, tavo_core::TimeEntry entry, TimeZone zone, Instant now) {
  if (entry.start_time && entry.end_time) {
    const Instant moved = end_after_start(*entry.end_time, *entry.start_time, zone);
    entry.end_time = truncate_to_millis(moved);
    entry.duration = duration_minutes(*entry.start_time, moved, zone);
    entry.is_running = false;
  }
  entry.updated_at = truncate_to_millis(now);
  TAVO_TRY(write_entry(connection, entry));
  TAVO_ASSIGN_OR_RETURN(auto related, entry_with_relations(connection, entry));
  WrittenEntry out{std::move(entry), {}};
  out.changes.push_back(ChangeRecord{tavo_core::WebhookEvent::TimeEntryUpdated, std::move(related)});
  return out;
}

StoreResult<std::vector<tavo_core::TimeEntry>> stop_all_running_at(sqlite::Connection& connection, Instant instant) {
  const Instant at = truncate_to_millis(instant);
  TAVO_ASSIGN_OR_RETURN(auto running, running_entries(connection, false));
  for (auto& entry : running) {
    const Instant start = entry.start_time.value_or(at);
    // An entry that starts after the instant cannot end before its start: it ends there.
    const Instant end = start > at ? start : at;
    entry.duration = span_math::saturate_to_int32(span_math::millis_between(start, end) / kMillisPerMinute);
    entry.end_time = end;
    entry.updated_at = at;
    entry.is_running = false;
    TAVO_TRY(write_entry(connection, entry));
  }
  return running;
}

StoreResult<EntryWithRelations> build_entry_for(sqlite::Connection& connection, std::string_view client_id,
                                                std::string_view project_id, std::string description, Instant start,
                                                std::optional<Instant> end, std::int32_t duration, bool manual,
                                                std::optional<std::string> notes, std::optional<bool> billable,
                                                Instant now) {
  TAVO_ASSIGN_OR_RETURN(auto client, get_client(connection, client_id));
  TAVO_ASSIGN_OR_RETURN(auto project, get_project(connection, project_id));
  if (!client || !project) return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));
  return build_entry_with(connection, std::move(*client), std::move(*project), std::move(description), start, end,
                          duration, manual, std::move(notes), billable, now);
}

StoreResult<EntryWithRelations> build_entry_with(sqlite::Connection& connection, tavo_core::Client client,
                                                 tavo_core::Project project, std::string description, Instant start,
                                                 std::optional<Instant> end, std::int32_t duration, bool manual,
                                                 std::optional<std::string> notes, std::optional<bool> billable,
                                                 Instant now) {
  const Instant stamp = truncate_to_millis(now);
  tavo_core::TimeEntry entry;
  entry.id = new_record_id();
  entry.client_id = client.id;
  entry.project_id = project.id;
  entry.entry_description = std::move(description);
  entry.notes = std::move(notes);
  entry.start_time = truncate_to_millis(start);
  if (end) entry.end_time = truncate_to_millis(*end);
  entry.duration = duration;
  entry.is_running = !end;
  entry.is_manual = manual;
  entry.billable =
      billable.value_or(project.billable_default) && !tavo_core::is_internal_client_id(project.client_id);
  if (entry.is_running) entry.last_heartbeat = truncate_to_millis(std::max(start, now));
  entry.created_at = stamp;
  entry.updated_at = stamp;
  TAVO_TRY(write_entry(connection, entry));
  return EntryWithRelations{std::move(entry), std::move(client), std::move(project)};
}

StoreResult<std::vector<tavo_core::TimeEntry>> running_entries(sqlite::Connection& connection, bool oldest_first) {
  static const std::string oldest = fmt::format("SELECT {} FROM time_entry WHERE is_running = 1 ORDER BY start_time ASC",
                                                rows::ENTRY_COLUMNS);
  static const std::string newest = fmt::format("SELECT {} FROM time_entry WHERE is_running = 1 ORDER BY start_time DESC",
                                                rows::ENTRY_COLUMNS);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(oldest_first ? oldest : newest));
  return entries_of(stmt);
}

}  // namespace tavo_storage::ops
