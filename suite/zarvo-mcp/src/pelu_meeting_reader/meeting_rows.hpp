#pragma once
// The rows of the meetings application's own database turned into the JSON values of the
// transcript answer. Columns are found by name (ASCII case ignored); a column of another storage
// class than its table allows, or TEXT that is not UTF-8, fails the row with no partial object.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>

#include "zarvo_graph/sqlite.hpp"

namespace zarvo_mcp::pelu_meeting_reader {

// id, uuid, title, started_at, ended_at, duration_seconds, attendees: the meeting's id (only for
// the queries of its other rows) and its properties.
zarvo_graph::sqlite::Result<std::pair<std::int64_t, nlohmann::json>> meeting_from_row(
    const zarvo_graph::sqlite::Statement& row);
// kind, text, done, assignee.
zarvo_graph::sqlite::Result<nlohmann::json> action_item_from_row(const zarvo_graph::sqlite::Statement& row);
// speaker_label, start_ms, end_ms, text.
zarvo_graph::sqlite::Result<nlohmann::json> transcript_segment_from_row(const zarvo_graph::sqlite::Statement& row);
// markdown, model, generated_at, each a text with NULL as "".
zarvo_graph::sqlite::Result<nlohmann::json> summary_from_row(const zarvo_graph::sqlite::Statement& row);

}  // namespace zarvo_mcp::pelu_meeting_reader
