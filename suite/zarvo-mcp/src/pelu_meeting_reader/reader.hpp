#pragma once
// The full content of one meeting, read straight from the meetings application's own database:
// read-only, never created, one connection per call. Runs on the thread of the tool call.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace zarvo_mcp::pelu_meeting_reader {

// $PELU_DATA_DIR/pelu.sqlite (an empty value is the current folder), else
// <XDG data home>/pelu/pelu.sqlite, else ./pelu/pelu.sqlite.
std::filesystem::path meetings_db_path();

// The meeting record of the uuid (the text after its last "/"), or of the newest meeting, as
// pretty JSON; every failure is an error object.
std::string read_meeting(const std::optional<std::string>& uuid);
// The same on a given database at a given time.
std::string read_meeting_at(const std::filesystem::path& database, const std::optional<std::string>& uuid,
                            std::chrono::system_clock::time_point now);

}  // namespace zarvo_mcp::pelu_meeting_reader
