#pragma once
// The time entry a phone delivers as the bytes of an item of kind time_entry: decoded, checked
// and its texts cleaned. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tavo_core/result.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::payload {

struct RemoteTimeEntry {
  wire::ItemId id;                         // "id": the entry's identity on the phone
  std::optional<std::string> project_id;   // "projectId": as the catalog gave it
  std::optional<std::string> project_name; // "projectName"
  std::int64_t start = 0;                  // "start": Unix seconds
  std::int64_t end = 0;                    // "end": Unix seconds
  std::int32_t utc_offset_secs = 0;        // "utcOffsetSecs": the phone's offset from UTC
  std::string note;                        // "note": may be empty, may hold line feeds
  bool operator==(const RemoteTimeEntry&) const = default;
};

// Why an entry was refused, in the order of the codes.
enum class RemoteEntryError : std::uint8_t { Unreadable, EndBeforeStart, Over24Hours, NoteTooLong };

// Decodes one object (any key order, unknown keys skipped, a key given twice refused) or the
// array of its seven values, runs check_remote_time_entry and cleans the note (2,000
// characters, line feeds kept) and the project name (200 characters, none).
tavo_core::Result<RemoteTimeEntry, RemoteEntryError> parse_remote_time_entry(std::span<const std::uint8_t> bytes);

// The checks in order: end after start, at most 24 hours, a note of at most 2,000 characters,
// then the bounds of start, the offset, the project id (128) and the project name (200).
std::optional<RemoteEntryError> check_remote_time_entry(const RemoteTimeEntry& entry);

}  // namespace zarvo_remote::payload
