#include "tavo_storage/backup/summary_json.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <limits>

#include "tavo_core/time.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace tavo_storage::backup {

namespace {

tavo_core::Result<std::int64_t, std::string> count_of(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  const bool fits = it != j.end() && it->is_number_integer() &&
                    (!it->is_number_unsigned() ||
                     it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!fits) return tavo_core::err(fmt::format("summary: {} missing or not a signed 64-bit integer", key));
  return it->get<std::int64_t>();
}

tavo_core::Result<std::string, std::string> text_of(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return tavo_core::err(fmt::format("summary: {} missing or not a text", key));
  return it->get<std::string>();
}

tavo_core::Result<std::optional<tavo_core::Instant>, std::string> time_of(const nlohmann::json& j, const char* key,
                                                                          bool required) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) return tavo_core::err(fmt::format("summary: {} missing", key));
    return std::optional<tavo_core::Instant>();
  }
  if (!it->is_string()) return tavo_core::err(fmt::format("summary: {} is not a text", key));
  auto parsed = zarvo_graph::db::parse_rfc3339(it->get<std::string>());
  // The writer has four year digits: a time it could not write back is no time.
  if (!parsed || !tavo_core::has_four_digit_year(*parsed)) return tavo_core::err(fmt::format("summary: {} is no date-time", key));
  return parsed;
}

}  // namespace

std::string format_backup_time(const tavo_core::Instant& t) {
  const auto whole = tavo_core::Instant::from_parts(t.date(), t.seconds_of_day(), 0);
  return tavo_core::format_rfc3339_utc(whole.value_or(t));
}

void to_json(nlohmann::ordered_json& j, const BackupSummary& s) {
  j = nlohmann::ordered_json::object();
  j["clients"] = s.clients;
  j["projects"] = s.projects;
  j["entries"] = s.entries;
  if (s.earliest) j["earliest"] = format_backup_time(*s.earliest);
  if (s.latest) j["latest"] = format_backup_time(*s.latest);
  j["createdAt"] = format_backup_time(s.created_at);
  j["appVersion"] = s.app_version;
  j["modelVersion"] = s.model_version;
}

tavo_core::Result<BackupSummary, std::string> parse_backup_summary(const nlohmann::json& j) {
  if (!j.is_object()) return tavo_core::err(std::string("summary: not an object"));
  BackupSummary s;
  TAVO_ASSIGN_OR_RETURN(s.clients, count_of(j, "clients"));
  TAVO_ASSIGN_OR_RETURN(s.projects, count_of(j, "projects"));
  TAVO_ASSIGN_OR_RETURN(s.entries, count_of(j, "entries"));
  TAVO_ASSIGN_OR_RETURN(s.earliest, time_of(j, "earliest", false));
  TAVO_ASSIGN_OR_RETURN(s.latest, time_of(j, "latest", false));
  TAVO_ASSIGN_OR_RETURN(auto created, time_of(j, "createdAt", true));
  s.created_at = *created;
  TAVO_ASSIGN_OR_RETURN(s.app_version, text_of(j, "appVersion"));
  TAVO_ASSIGN_OR_RETURN(s.model_version, text_of(j, "modelVersion"));
  return s;
}

}  // namespace tavo_storage::backup
