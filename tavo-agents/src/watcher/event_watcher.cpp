#include "tavo_agents/watcher/event_watcher.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "tavo_agents/atomic_write.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace tavo_agents {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kLogTarget = "tavo_agents::watcher";

std::optional<AgentSessionEvent::Kind> parse_kind(const std::string& text) {
  if (text == "start") return AgentSessionEvent::Kind::start;
  if (text == "activity") return AgentSessionEvent::Kind::activity;
  if (text == "end") return AgentSessionEvent::Kind::end;
  return std::nullopt;
}

const Json* string_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &*found;
}

// An absent or null member is none; another kind than a string spoils the line.
bool optional_string(const Json& object, const char* key, std::optional<std::string>& out) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

// Everything from `start` to the end; none on a read failure.
std::optional<std::string> read_from(int fd, std::uint64_t start) {
  std::string bytes;
  char buffer[65536];
  auto at = static_cast<off_t>(start);
  while (true) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

bool line_feed_before(int fd, std::uint64_t offset) {
  char byte = 0;
  return ::pread(fd, &byte, 1, static_cast<off_t>(offset - 1)) == 1 && byte == '\n';
}

}  // namespace

std::optional<AgentSessionEvent> parse_event_line(std::string_view line) {
  tavo_core::json_reader::Options options;
  options.refuse_duplicate_keys = true;
  auto tree = tavo_core::json_reader::read(line, options);
  if (!tree || !tree->is_object()) return std::nullopt;
  const Json* tool = string_member(*tree, "tool");
  const Json* session = string_member(*tree, "sessionId");
  const Json* cwd = string_member(*tree, "cwd");
  const Json* kind = string_member(*tree, "kind");
  const Json* timestamp = string_member(*tree, "timestamp");
  if (!tool || !session || !cwd || !kind || !timestamp) return std::nullopt;
  AgentSessionEvent event;
  auto parsed_tool = parse_agent_tool(tool->get_ref<const std::string&>());
  auto parsed_kind = parse_kind(kind->get_ref<const std::string&>());
  auto parsed_time = zarvo_graph::db::parse_rfc3339(timestamp->get_ref<const std::string&>());
  if (!parsed_tool || !parsed_kind || !parsed_time) return std::nullopt;
  if (!optional_string(*tree, "project", event.project) || !optional_string(*tree, "transcriptPath", event.transcript_path))
    return std::nullopt;
  event.tool = *parsed_tool;
  event.session_id = session->get<std::string>();
  event.cwd = cwd->get<std::string>();
  event.kind = *parsed_kind;
  event.timestamp = *parsed_time;
  return event;
}

namespace watcher {

tavo_core::Result<std::vector<std::pair<std::string, std::filesystem::path>>, std::error_code> list_event_files(
    const std::filesystem::path& folder) {
  std::error_code failed;
  std::filesystem::directory_iterator entries(folder, failed);
  if (failed) return tavo_core::err(failed);
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "jsonl") continue;
    if (!tavo_core::unicode::is_valid_utf8(name)) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    files.emplace_back(name, entry.path());
  }
  return files;
}

Offsets load_offsets(const std::filesystem::path& path) {
  auto bytes = tavo_core::file_io::read_file(path);
  if (!bytes) return {};
  auto tree = tavo_core::json_reader::read(*bytes);
  if (!tree || !tree->is_object()) return {};
  Offsets offsets;
  for (const auto& [name, value] : tree->items()) {
    if (!value.is_number_unsigned()) return {};
    offsets[name] = value.get<std::uint64_t>();
  }
  return offsets;
}

void save_offsets(const std::filesystem::path& path, const Offsets& offsets) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::string text = "{";
  for (const auto& [name, offset] : offsets) {
    if (text.size() > 1) text += ',';
    tavo_core::json_writer::append_string(text, name);
    text += ':';
    tavo_core::json_writer::append_integer(text, offset);
  }
  text += '}';
  if (auto written = write_file_atomically(path, text); !written)
    tavo_core::log::debug(kLogTarget, "agent offsets not saved: {}", written.error().message());
}

EventWatcher::Identity EventWatcher::identity_of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size,
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::vector<AgentSessionEvent> EventWatcher::read_new_events() {
  auto files = list_event_files(folder);
  if (!files) return {};
  std::sort(files->begin(), files->end());
  const Offsets before = offsets;
  // Files that are gone lose their offsets and the memory of what was read under their names.
  std::set<std::string> listed;
  for (const auto& file : *files) listed.insert(file.first);
  std::erase_if(offsets, [&](const auto& entry) { return !listed.contains(entry.first); });
  std::erase_if(read_this_run_, [&](const auto& entry) { return !listed.contains(entry.first); });

  struct Keyed {
    tavo_core::Instant key;
    AgentSessionEvent event;
  };
  std::vector<Keyed> events;
  for (const auto& [name, path] : *files) {
    std::uint64_t start = offsets.contains(name) ? offsets[name] : 0;
    // A file that is as this run last read it (same file, length and change time) holds
    // nothing new; the common case of many finished sessions costs one stat each.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      auto seen = read_this_run_.find(name);
      if (seen != read_this_run_.end() && seen->second == identity_of(info) && static_cast<std::uint64_t>(info.st_size) == start)
        continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    Closer closer{fd};
    if (::fstat(fd, &info) == 0) {
      const Identity identity = identity_of(info);
      auto seen = read_this_run_.find(name);
      if (static_cast<std::uint64_t>(info.st_size) < start) start = 0;
      if (seen != read_this_run_.end() && !seen->second.same_file(identity)) start = 0;
      read_this_run_[name] = identity;
    }
    if (start > 0 && !line_feed_before(fd, start)) start = 0;
    auto bytes = read_from(fd, start);
    if (!bytes || bytes->empty()) continue;
    const auto last_line_feed = bytes->rfind('\n');
    const std::size_t consumed = last_line_feed == std::string::npos ? 0 : last_line_feed + 1;
    offsets[name] = start + consumed;

    std::optional<tavo_core::Instant> key;
    std::string_view rest = std::string_view(*bytes).substr(0, consumed);
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const std::string text = tavo_core::unicode::to_valid_utf8(piece);
      const std::string_view trimmed = tavo_core::unicode::trim(text);
      if (trimmed.empty()) continue;
      auto event = parse_event_line(trimmed);
      if (!event) continue;
      key = key ? std::max(*key, event->timestamp) : event->timestamp;
      events.push_back({*key, std::move(*event)});
    }
  }
  if (offsets != before) save_offsets(offsets_path, offsets);
  std::stable_sort(events.begin(), events.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<AgentSessionEvent> ordered;
  ordered.reserve(events.size());
  for (auto& keyed : events) ordered.push_back(std::move(keyed.event));
  return ordered;
}

}  // namespace watcher
}  // namespace tavo_agents
