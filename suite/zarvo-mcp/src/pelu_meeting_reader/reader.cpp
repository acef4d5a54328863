#include "pelu_meeting_reader/reader.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "graph_service/entries.hpp"
#include "pelu_meeting_reader/meeting_rows.hpp"
#include "protocol/json_text.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"

namespace zarvo_mcp::pelu_meeting_reader {
namespace {

namespace sqlite = zarvo_graph::sqlite;

// A marker younger than this means the meetings application is migrating its database.
constexpr std::chrono::seconds kMigrationMarkerAge{30};

// The age in whole nanoseconds, so that a marker exactly 30 s old never counts as younger by a
// rounding of floating-point seconds. A clock before the epoch counts as the epoch.
bool migrating(const std::filesystem::path& database, std::chrono::system_clock::time_point now) {
  const std::string marker = database.native() + ".migrating";
  struct stat info {};
  if (::stat(marker.c_str(), &info) != 0) return false;
  const auto modified = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  if (modified <= std::chrono::nanoseconds::zero()) return false;
  const auto since_epoch = std::max(std::chrono::nanoseconds(now.time_since_epoch()), std::chrono::nanoseconds::zero());
  return since_epoch - modified < kMigrationMarkerAge;
}

// A meeting reference may be a whole node address; the meeting's uuid is its last part.
std::string uuid_part(const std::string& reference) {
  const auto slash = reference.rfind('/');
  return slash == std::string::npos ? reference : reference.substr(slash + 1);
}

struct Found {
  std::optional<nlohmann::json> record;  // none: no such meeting
};

template <class Mapper>
sqlite::Result<nlohmann::json> all_rows(sqlite::Connection& connection, std::string_view sql, std::int64_t meeting,
                                        Mapper mapper) {
  TAVO_ASSIGN_OR_RETURN(auto statement, connection.prepare(sql));
  statement.bind(1, meeting);
  nlohmann::json rows = nlohmann::json::array();
  while (true) {
    TAVO_ASSIGN_OR_RETURN(const bool has_row, statement.step());
    if (!has_row) return rows;
    TAVO_ASSIGN_OR_RETURN(auto row, mapper(statement));
    rows.push_back(std::move(row));
  }
}

sqlite::Result<Found> read_record(sqlite::Connection& connection, const std::optional<std::string>& uuid) {
  static constexpr std::string_view kByUuid =
      "SELECT id, uuid, title, started_at, ended_at, duration_seconds, attendees FROM meetings WHERE uuid = ?1 LIMIT 1";
  static constexpr std::string_view kNewest =
      "SELECT id, uuid, title, started_at, ended_at, duration_seconds, attendees FROM meetings "
      "WHERE kind = 'meeting' ORDER BY started_at DESC LIMIT 1";
  TAVO_ASSIGN_OR_RETURN(auto query, connection.prepare(uuid ? kByUuid : kNewest));
  if (uuid) query.bind(1, *uuid);
  TAVO_ASSIGN_OR_RETURN(const bool has_meeting, query.step());
  if (!has_meeting) return Found{};
  TAVO_ASSIGN_OR_RETURN(auto meeting, meeting_from_row(query));
  auto& [id, record] = meeting;

  TAVO_ASSIGN_OR_RETURN(record["transcriptSegments"],
                        all_rows(connection,
                                 "SELECT speaker_label, start_ms, end_ms, text FROM transcript_segments "
                                 "WHERE meeting_id = ?1 ORDER BY start_ms ASC",
                                 id, transcript_segment_from_row));
  TAVO_ASSIGN_OR_RETURN(auto summaries, all_rows(connection,
                                                 "SELECT markdown, model, generated_at FROM summaries "
                                                 "WHERE meeting_id = ?1 ORDER BY generated_at DESC LIMIT 1",
                                                 id, summary_from_row));
  if (!summaries.empty()) record["summary"] = std::move(summaries.front());
  TAVO_ASSIGN_OR_RETURN(record["actionItems"],
                        all_rows(connection, "SELECT kind, text, assignee, done FROM action_items WHERE meeting_id = ?1",
                                 id, action_item_from_row));
  return Found{std::move(record)};
}

// The database layer's failures reach the client with their own text.
std::string database_error(const sqlite::SqliteError& error) { return graph_service::error_json("Error: " + error.message); }

}  // namespace

std::filesystem::path meetings_db_path() {
  if (const char* folder = std::getenv("PELU_DATA_DIR")) return std::filesystem::path(folder) / "pelu.sqlite";
  if (auto environment = setup::installer::Environment::detect()) return environment->local_dir / "pelu" / "pelu.sqlite";
  return std::filesystem::path(".") / "pelu" / "pelu.sqlite";
}

std::string read_meeting(const std::optional<std::string>& uuid) {
  return read_meeting_at(meetings_db_path(), uuid, std::chrono::system_clock::now());
}

std::string read_meeting_at(const std::filesystem::path& database, const std::optional<std::string>& uuid,
                            std::chrono::system_clock::time_point now) {
  struct stat info {};
  if (::stat(database.c_str(), &info) != 0)
    return graph_service::error_json("no pelu database at " + tavo_core::unicode::to_valid_utf8(database.native()) +
                                     " — is pelu installed/has it run at least once?");
  if (migrating(database, now)) return graph_service::error_json("pelu database is migrating right now — retry in a few seconds");
  const std::optional<std::string> wanted = uuid ? std::optional(uuid_part(*uuid)) : std::nullopt;
  if (!tavo_core::unicode::is_valid_utf8(database.native()))
    return database_error(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "the database path is not valid UTF-8"});

  auto connection = sqlite::Connection::open(database, sqlite::Connection::Mode::read_only, SQLITE_OPEN_NOMUTEX);
  if (!connection) return database_error(connection.error());
  connection->set_busy_timeout(5000);
  auto transaction = sqlite::Transaction::begin(*connection, sqlite::Transaction::Kind::deferred);
  if (!transaction) return database_error(transaction.error());
  auto found = read_record(*connection, wanted);
  (void)transaction->commit();
  if (!found) return database_error(found.error());
  if (!found->record) return graph_service::error_json(wanted ? "no meeting with uuid " + *wanted : "no meetings found");
  return protocol::pretty(*found->record);
}

}  // namespace zarvo_mcp::pelu_meeting_reader
