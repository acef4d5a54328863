#include "tavo_agents/status_file.hpp"

#include <array>
#include <limits>

#include "status_time.hpp"
#include "tavo_agents/atomic_write.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/time.hpp"

namespace tavo_agents {
namespace {

using tavo_core::json_reader::Tree;
using status_time::Form;

bool is_safe_session_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("\0/\\:", 4)) == std::string_view::npos;
}

void append_key(std::string& out, std::string_view key) {
  if (out.size() > 1) out.push_back(',');
  tavo_core::json_writer::append_string(out, key);
  out.push_back(':');
}

// The values in key order, as both the object and the array form hold them.
constexpr std::array<std::string_view, 9> kKeys = {"activeMinutes", "entryId",   "lastActivityAt",
                                                   "project",       "sessionId", "sharedReleaseAt",
                                                   "startedAt",     "tool",      "updatedAt"};

std::optional<std::string> text_value(const Tree* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<tavo_core::Instant> required_time(const Tree* value) {
  auto text = text_value(value);
  if (!text) return std::nullopt;
  return status_time::read(*text, Form::strict);
}

// Absent or null gives an empty optional inside; anything unreadable gives none outside.
std::optional<std::optional<tavo_core::Instant>> optional_time(const Tree* value) {
  if (value == nullptr || value->is_null()) return std::optional<tavo_core::Instant>{};
  auto text = text_value(value);
  if (!text) return std::nullopt;
  auto instant = status_time::read(*text, Form::lenient);
  if (!instant) return std::nullopt;
  return std::optional<tavo_core::Instant>{*instant};
}

std::optional<std::int64_t> minutes_value(const Tree* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto unsigned_value = value->get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsigned_value);
  }
  return value->get<std::int64_t>();
}

std::optional<AISessionLiveStatus> decode(const std::array<const Tree*, 9>& values) {
  AISessionLiveStatus status;
  auto minutes = minutes_value(values[0]);
  auto entry = text_value(values[1]);
  auto last_activity = optional_time(values[2]);
  auto project = text_value(values[3]);
  auto session = text_value(values[4]);
  auto shared_release = optional_time(values[5]);
  auto started = required_time(values[6]);
  auto updated = required_time(values[8]);
  if (!minutes || !entry || !last_activity || !project || !session || !shared_release || !started || !updated)
    return std::nullopt;
  const Tree* tool = values[7];
  if (tool != nullptr && !tool->is_null()) {
    auto name = text_value(tool);
    if (!name) return std::nullopt;
    status.tool = parse_agent_tool(*name);
    if (!status.tool) return std::nullopt;
  }
  status.active_minutes = *minutes;
  status.entry_id = std::move(*entry);
  status.last_activity_at = *last_activity;
  status.project = std::move(*project);
  status.session_id = std::move(*session);
  status.shared_release_at = *shared_release;
  status.started_at = *started;
  status.updated_at = *updated;
  return status;
}

}  // namespace

std::string StatusFileError::text() const {
  if (kind == Kind::UnsafeSessionId) return "unsafe session id for a file name: " + session_id;
  return io.message();
}

tavo_core::Result<std::filesystem::path, StatusFileError> status_file_path(const std::filesystem::path& folder,
                                                                            std::string_view session_id) {
  if (!is_safe_session_id(session_id))
    return tavo_core::err(StatusFileError{StatusFileError::Kind::UnsafeSessionId, std::string(session_id), {}});
  return folder / (std::string(session_id) + ".json");
}

std::string status_json(const AISessionLiveStatus& status) {
  std::string out = "{";
  append_key(out, "activeMinutes");
  tavo_core::json_writer::append_integer(out, status.active_minutes);
  append_key(out, "entryId");
  tavo_core::json_writer::append_string(out, status.entry_id);
  if (status.last_activity_at) {
    append_key(out, "lastActivityAt");
    tavo_core::json_writer::append_string(out, tavo_core::format_rfc3339_utc(*status.last_activity_at));
  }
  append_key(out, "project");
  tavo_core::json_writer::append_string(out, status.project);
  append_key(out, "sessionId");
  tavo_core::json_writer::append_string(out, status.session_id);
  if (status.shared_release_at) {
    append_key(out, "sharedReleaseAt");
    tavo_core::json_writer::append_string(out, tavo_core::format_rfc3339_utc(*status.shared_release_at));
  }
  append_key(out, "startedAt");
  tavo_core::json_writer::append_string(out, status_time::whole_seconds(status.started_at));
  if (status.tool) {
    append_key(out, "tool");
    tavo_core::json_writer::append_string(out, agent_tool_name(*status.tool));
  }
  append_key(out, "updatedAt");
  tavo_core::json_writer::append_string(out, status_time::whole_seconds(status.updated_at));
  out.push_back('}');
  return out;
}

tavo_core::Result<void, StatusFileError> write_status_file(const std::filesystem::path& folder,
                                                           const AISessionLiveStatus& status) {
  TAVO_ASSIGN_OR_RETURN(const auto path, status_file_path(folder, status.session_id));
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) return tavo_core::err(StatusFileError{StatusFileError::Kind::Io, {}, failed});
  auto written = write_file_atomically(path, status_json(status));
  if (!written) return tavo_core::err(StatusFileError{StatusFileError::Kind::Io, {}, written.error()});
  return tavo_core::ok;
}

void remove_status_file(const std::filesystem::path& folder, std::string_view session_id) {
  auto path = status_file_path(folder, session_id);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

std::optional<AISessionLiveStatus> parse_status_file(std::string_view bytes) {
  tavo_core::json_reader::Options options;
  options.refuse_duplicate_keys = true;
  auto tree = tavo_core::json_reader::read(bytes, options);
  if (!tree) return std::nullopt;
  std::array<const Tree*, 9> values{};
  if (tree->is_array()) {
    if (tree->size() != values.size()) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = &(*tree)[i];
    return decode(values);
  }
  if (!tree->is_object()) return std::nullopt;
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto found = tree->find(std::string(kKeys[i]));
    if (found != tree->end()) values[i] = &*found;
  }
  return decode(values);
}

}  // namespace tavo_agents
