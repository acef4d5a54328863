#pragma once
// How a time entry's end, duration and running flag follow from its times, and the writes that
// end, stop, stop all and build entries. The writes run on the connection of the caller's write
// transaction, which rolls back on any failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"
#include "tavo_storage/time_zone.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::ops {

// An end before the start moves forward by whole days on the zone's local calendar, keeping its
// local time of day; any other end stays.
tavo_core::Instant end_after_start(tavo_core::Instant end, tavo_core::Instant start, TimeZone zone);
// Whole minutes from the start to the end taken through end_after_start, 0 to INT32_MAX.
std::int32_t duration_minutes(tavo_core::Instant start, tavo_core::Instant end, TimeZone zone);
// Whole minutes from one instant to the other, 0 when negative, without day correction.
std::int32_t minutes_between_clamped(tavo_core::Instant from, tavo_core::Instant to);

// A written entry with the change records of its write.
struct WrittenEntry {
  tavo_core::TimeEntry entry;
  std::vector<ChangeRecord> changes;
};

// Ends the stored entry at `end` (no day correction; a negative span gives 0 minutes).
// TimeEntry NotFound, or ValidationFailed "Time entry has no start time".
StoreResult<EntryWithRelations> end_entry_at(zarvo_graph::sqlite::Connection& connection, std::string_view entry_id,
                                             tavo_core::Instant end, tavo_core::Instant now);
// Writes the caller's changed entry, stopped when it has a start and an end, with one
// time_entry_updated record.
StoreResult<WrittenEntry> stop_entry_at(zarvo_graph::sqlite::Connection& connection, tavo_core::TimeEntry entry, TimeZone zone,
                                        tavo_core::Instant now);
// Stops every running entry at the instant, newest start first, and gives them in that order.
// An entry that starts after the instant ends at its own start.
StoreResult<std::vector<tavo_core::TimeEntry>> stop_all_running_at(zarvo_graph::sqlite::Connection& connection,
                                                        tavo_core::Instant instant);
// Builds and writes a new entry of the client and project (TimeEntry ClientOrProjectNotFound
// when either is missing); running when no end is given.
StoreResult<EntryWithRelations> build_entry_for(zarvo_graph::sqlite::Connection& connection, std::string_view client_id,
                                                std::string_view project_id, std::string description,
                                                tavo_core::Instant start, std::optional<tavo_core::Instant> end,
                                                std::int32_t duration, bool manual, std::optional<std::string> notes,
                                                std::optional<bool> billable, tavo_core::Instant now);
// The same with the client and project the caller has just read in the same transaction.
StoreResult<EntryWithRelations> build_entry_with(zarvo_graph::sqlite::Connection& connection, tavo_core::Client client,
                                                 tavo_core::Project project, std::string description,
                                                 tavo_core::Instant start, std::optional<tavo_core::Instant> end,
                                                 std::int32_t duration, bool manual, std::optional<std::string> notes,
                                                 std::optional<bool> billable, tavo_core::Instant now);

// The running entries by start time, oldest or newest first.
StoreResult<std::vector<tavo_core::TimeEntry>> running_entries(zarvo_graph::sqlite::Connection& connection, bool oldest_first);

}  // namespace tavo_storage::ops
