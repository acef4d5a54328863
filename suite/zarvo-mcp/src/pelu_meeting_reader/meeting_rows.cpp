#include "pelu_meeting_reader/meeting_rows.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "protocol/json_text.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::pelu_meeting_reader {
namespace {

namespace sqlite = zarvo_graph::sqlite;

bool same_ascii_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

sqlite::Result<int> pelu_column(const sqlite::Statement& row, std::string_view name) {
  for (int i = 0; i < row.column_count(); ++i)
    if (same_ascii_name(row.column_name(i), name)) return i;
  return tavo_core::err(sqlite::SqliteError{SQLITE_RANGE, SQLITE_RANGE, fmt::format("Invalid column name: {}", name)});
}

sqlite::SqliteError pelu_wrong_type(int index, std::string_view name, int type) {
  return {SQLITE_MISMATCH, SQLITE_MISMATCH,
          fmt::format("Invalid column type {} at index: {}, name: {}", sqlite::column_type_name(type), index, name)};
}

// TEXT or NULL.
sqlite::Result<std::optional<std::string>> pelu_text(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, pelu_column(row, name));
  const int type = row.column_type(index);
  if (type == SQLITE_NULL) return std::optional<std::string>();
  if (type != SQLITE_TEXT) return tavo_core::err(pelu_wrong_type(index, name, type));
  std::string text = row.get_text(index);
  if (!tavo_core::unicode::is_valid_utf8(text))
    return tavo_core::err(sqlite::SqliteError{
        SQLITE_MISMATCH, SQLITE_MISMATCH, fmt::format("Conversion error from type Text at index: {}, {}: invalid UTF-8", index, name)});
  return std::optional<std::string>(std::move(text));
}

sqlite::Result<std::string> pelu_text_or_empty(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto text, pelu_text(row, name));
  return text.value_or(std::string());
}

// INTEGER or NULL.
sqlite::Result<std::optional<std::int64_t>> pelu_integer(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, pelu_column(row, name));
  const int type = row.column_type(index);
  if (type == SQLITE_NULL) return std::optional<std::int64_t>();
  if (type != SQLITE_INTEGER) return tavo_core::err(pelu_wrong_type(index, name, type));
  return std::optional<std::int64_t>(row.get_int64(index));
}

sqlite::Result<std::int64_t> pelu_required_integer(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, pelu_column(row, name));
  const int type = row.column_type(index);
  if (type != SQLITE_INTEGER) return tavo_core::err(pelu_wrong_type(index, name, type));
  return row.get_int64(index);
}

// Exactly a JSON array of texts, else empty: the names are the meetings application's own
// data, and a value it wrote otherwise must not fail the answer.
nlohmann::json attendee_list(const std::optional<std::string>& text) {
  if (!text) return nlohmann::json::array();
  auto parsed = protocol::parse_or_none(*text);
  if (!parsed || !parsed->is_array()) return nlohmann::json::array();
  for (const auto& item : *parsed)
    if (!item.is_string()) return nlohmann::json::array();
  return std::move(*parsed);
}

}  // namespace

sqlite::Result<std::pair<std::int64_t, nlohmann::json>> meeting_from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(const auto id, pelu_required_integer(row, "id"));
  TAVO_ASSIGN_OR_RETURN(auto title, pelu_text_or_empty(row, "title"));
  TAVO_ASSIGN_OR_RETURN(auto started, pelu_text_or_empty(row, "started_at"));
  TAVO_ASSIGN_OR_RETURN(const auto attendees, pelu_text(row, "attendees"));
  TAVO_ASSIGN_OR_RETURN(auto uuid, pelu_text(row, "uuid"));
  TAVO_ASSIGN_OR_RETURN(auto ended, pelu_text(row, "ended_at"));
  TAVO_ASSIGN_OR_RETURN(const auto duration, pelu_integer(row, "duration_seconds"));
  nlohmann::json meeting = {{"title", std::move(title)}, {"startedAt", std::move(started)}, {"attendees", attendee_list(attendees)}};
  if (uuid && !uuid->empty()) meeting["uuid"] = std::move(*uuid);
  if (ended) meeting["endedAt"] = std::move(*ended);
  if (duration) meeting["durationSeconds"] = *duration;
  return std::pair{id, std::move(meeting)};
}

sqlite::Result<nlohmann::json> action_item_from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto kind, pelu_text_or_empty(row, "kind"));
  TAVO_ASSIGN_OR_RETURN(auto text, pelu_text_or_empty(row, "text"));
  TAVO_ASSIGN_OR_RETURN(const auto done, pelu_integer(row, "done"));
  TAVO_ASSIGN_OR_RETURN(auto assignee, pelu_text(row, "assignee"));
  nlohmann::json item = {{"kind", std::move(kind)}, {"text", std::move(text)}, {"done", done.has_value() && *done != 0}};
  if (assignee) item["assignee"] = std::move(*assignee);
  return item;
}

sqlite::Result<nlohmann::json> transcript_segment_from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto speaker, pelu_text_or_empty(row, "speaker_label"));
  TAVO_ASSIGN_OR_RETURN(const auto start, pelu_required_integer(row, "start_ms"));
  TAVO_ASSIGN_OR_RETURN(const auto end, pelu_required_integer(row, "end_ms"));
  TAVO_ASSIGN_OR_RETURN(auto text, pelu_text_or_empty(row, "text"));
  return nlohmann::json{{"speaker", std::move(speaker)}, {"startMs", start}, {"endMs", end}, {"text", std::move(text)}};
}

sqlite::Result<nlohmann::json> summary_from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto markdown, pelu_text_or_empty(row, "markdown"));
  TAVO_ASSIGN_OR_RETURN(auto model, pelu_text_or_empty(row, "model"));
  TAVO_ASSIGN_OR_RETURN(auto generated, pelu_text_or_empty(row, "generated_at"));
  return nlohmann::json{{"markdown", std::move(markdown)}, {"model", std::move(model)}, {"generatedAt", std::move(generated)}};
}

}  // namespace zarvo_mcp::pelu_meeting_reader
