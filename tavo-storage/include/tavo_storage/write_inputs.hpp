#pragma once
// What callers hand to the store's writes: the inputs of the client and entry commands, the
// edit a suite action asks for and an entry received from the phone (project inputs are in
// inputs.hpp). Plain records; the commands decode them from their JSON payloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_storage {

struct ClientInput {
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> currency_code;
  double hourly_rate = 0;
  std::int32_t rounding_increment_minutes = 0;
  // Kept only with an increment of 2 minutes or more.
  std::optional<tavo_core::RoundingMode> rounding_mode;
};

// The entry dialog's edit of a finished entry.
struct EntryUpdate {
  std::string client_id;
  std::string project_id;
  std::string description;
  std::optional<std::string> notes;
  tavo_core::Instant start_time;
  tavo_core::Instant end_time;
  bool billable = true;
  bool unlock_invoiced = false;
};

// A finished entry added by hand.
struct ManualEntryInput {
  std::string client_id;
  std::string project_id;
  std::string description;
  std::optional<std::string> notes;
  tavo_core::Instant start_time;
  tavo_core::Instant end_time;
  // The project's default when absent.
  std::optional<bool> billable;
};

// A change of the running entry; absent fields stay.
struct RunningEntryUpdate {
  std::optional<std::string> description;
  std::optional<std::string> project_id;
  std::optional<tavo_core::Instant> start_time;
};

// The edit a suite action asks for; absent fields stay, an empty project id counts as absent.
struct SuiteEntryEdit {
  std::optional<std::string> project_id;
  std::optional<std::string> description;
  std::optional<std::string> notes;
  std::optional<tavo_core::Instant> start;
  std::optional<tavo_core::Instant> end;
  std::optional<bool> billable;
};

// What the store reads of a time entry recorded on the phone.
struct RemoteEntry {
  std::string id;            // the phone's identifier of the entry
  std::int64_t start = 0;    // whole seconds since 1970-01-01 00:00:00 UTC
  std::int64_t end = 0;
  std::optional<std::string> note;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
};

struct RemoteDescription {
  std::string title;
  std::optional<std::string> notes;
};

// A phone note as title and notes: the trimmed text before its first line break and the
// trimmed rest (none when empty). An empty title becomes the trimmed fallback name, else
// "Zarvo Remote".
RemoteDescription split_remote_description(std::string_view note, const std::optional<std::string>& fallback_name);

}  // namespace tavo_storage
