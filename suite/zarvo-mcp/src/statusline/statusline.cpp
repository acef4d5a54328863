#include "statusline/statusline.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "protocol/json_text.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_mcp/statusline.hpp"

namespace zarvo_mcp::statusline {
namespace {

// The live file is the application's, but it is still read strictly: a member given twice
// makes it unreadable rather than one of the two winning.
std::optional<nlohmann::json> parse_without_repeats(std::string_view text) {
  bool repeated = false;
  std::vector<std::set<std::string>> keys;
  const nlohmann::json::parser_callback_t callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) keys.resize(static_cast<std::size_t>(depth) + 1);
    if (event == Event::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) repeated = true;
    if (event == Event::object_end && !keys.empty()) keys.pop_back();
    return true;
  };
  auto parsed = nlohmann::json::parse(text.begin(), text.end(), callback, false);
  if (parsed.is_discarded() || repeated) return std::nullopt;
  return parsed;
}

std::optional<std::int64_t> whole_minutes(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<LiveStatus> live_from(const nlohmann::json& project, const nlohmann::json& minutes, const nlohmann::json& updated) {
  if (!project.is_string() || !updated.is_string()) return std::nullopt;
  const auto active = whole_minutes(minutes);
  const auto instant = zarvo_graph::db::parse_rfc3339(updated.get_ref<const std::string&>());
  if (!active || !instant) return std::nullopt;
  return LiveStatus{project.get<std::string>(), *active, *instant};
}

bool is_safe_session_id(std::string_view id) {
  bool other_than_dot = false;
  for (const char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!plain && c != '.') return false;
    other_than_dot = other_than_dot || plain;
  }
  return other_than_dot;
}

bool is_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_standard_input() {
  std::string text;
  char buffer[65536];
  while (true) {
    const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!tavo_core::unicode::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> session_id_from_input(std::string_view input) {
  const auto parsed = protocol::parse_or_none(input);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  for (const char* key : {"session_id", "sessionId", "thread-id", "conversation_id"}) {
    const auto it = parsed->find(key);
    if (it != parsed->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  }
  return std::nullopt;
}

std::optional<LiveStatus> parse_live_status(std::string_view text) {
  const auto parsed = parse_without_repeats(text);
  if (!parsed) return std::nullopt;
  if (parsed->is_array()) {
    if (parsed->size() != 3) return std::nullopt;
    return live_from((*parsed)[0], (*parsed)[1], (*parsed)[2]);
  }
  if (!parsed->is_object()) return std::nullopt;
  for (const char* key : {"project", "activeMinutes", "updatedAt"})
    if (!parsed->contains(key)) return std::nullopt;
  return live_from((*parsed)["project"], (*parsed)["activeMinutes"], (*parsed)["updatedAt"]);
}

std::optional<std::string> format_live_segment(const LiveStatus& status, const tavo_core::Instant& now,
                                               std::int64_t limit_seconds) {
  std::int64_t seconds = now.unix_seconds() - status.updated_at.unix_seconds();
  const auto nanos = static_cast<std::int64_t>(now.nanos()) - static_cast<std::int64_t>(status.updated_at.nanos());
  // Towards zero: a part second never counts.
  if (seconds > 0 && nanos < 0) --seconds;
  if (seconds < 0 && nanos > 0) ++seconds;
  if (seconds > limit_seconds) return std::nullopt;
  const std::int64_t minutes = status.active_minutes;
  std::string duration = minutes < 60 ? std::to_string(minutes) + "m"
                                      : std::to_string(minutes / 60) + ":" + (minutes % 60 < 10 ? "0" : "") +
                                            std::to_string(minutes % 60) + "h";
  std::string segment = "\u23F1 " + duration;
  if (!status.project.empty()) segment += " \u00B7 " + status.project;
  return segment;
}

std::optional<std::string> live_segment(std::string_view session_id, const std::filesystem::path& live_folder,
                                        const tavo_core::Instant& now) {
  if (!is_safe_session_id(session_id)) return std::nullopt;
  const auto text = tavo_core::file_io::read_file(live_folder / (std::string(session_id) + ".json"));
  if (!text || !tavo_core::unicode::is_valid_utf8(*text)) return std::nullopt;
  const auto status = parse_live_status(*text);
  if (!status) return std::nullopt;
  return format_live_segment(*status, now, kLiveStaleSeconds);
}

std::optional<std::string> previous_command(std::string_view saved) {
  const auto parsed = protocol::parse_or_none(saved);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto original = parsed->find("original");
  if (original == parsed->end() || !original->is_object()) return std::nullopt;
  if (const auto type = original->find("type");
      type != original->end() && !(type->is_string() && type->get_ref<const std::string&>() == "command"))
    return std::nullopt;
  const auto command = original->find("command");
  if (command == original->end() || !command->is_string()) return std::nullopt;
  const auto& text = command->get_ref<const std::string&>();
  if (tavo_core::unicode::trim(text).empty()) return std::nullopt;
  return text;
}

std::optional<std::filesystem::path> find_git_bash(const std::optional<std::string>& git_bash_path,
                                                   const std::function<bool(const std::filesystem::path&)>& is_file) {
  if (git_bash_path && !git_bash_path->empty() && git_bash_path->front() == '/' && is_file(*git_bash_path))
    return std::filesystem::path(*git_bash_path);
  const std::filesystem::path shell = "/bin/sh";
  if (is_file(shell)) return shell;
  return std::nullopt;
}

std::optional<std::string> run_previous_command(const std::string& command, const std::string& input,
                                                std::chrono::milliseconds limit) {
  const auto shell = find_git_bash(environment_value("CLAUDE_CODE_GIT_BASH_PATH"), is_regular_file);
  if (!shell) return std::nullopt;
  tavo_core::child_process::Options options;
  options.input = input;
  options.time_limit = limit;
  const auto done = tavo_core::child_process::run({shell->string(), "-c", command}, options);
  if (!done || done->end != tavo_core::child_process::End::exited) return std::nullopt;
  return done->output;
}

std::string join_line(const std::optional<std::string>& previous, const std::optional<std::string>& segment) {
  if (!segment) return previous.value_or(std::string());
  if (!previous) return *segment;
  std::string_view kept = *previous;
  while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.remove_suffix(1);
  if (kept.empty()) return *segment;
  return std::string(kept) + "  " + *segment;
}

void run(const std::vector<std::string>& arguments) {
  const auto input = read_standard_input();
  if (!input) return;
  std::optional<std::string> segment;
  if (const auto session = session_id_from_input(*input)) {
    if (const auto container = zarvo_graph::core_store::container_dir())
      segment = live_segment(*session, zarvo_graph::core_store::ai_sessions_dir(*container) / "_live", tavo_core::Instant::now());
  }
  std::optional<std::string> previous;
  if (arguments.size() == 2 && arguments[0] == "--chain") {
    const auto saved = tavo_core::file_io::read_file(arguments[1]);
    if (saved && tavo_core::unicode::is_valid_utf8(*saved))
      if (const auto command = previous_command(*saved))
        previous = run_previous_command(*command, *input, kPreviousCommandTimeout);
  }
  const std::string line = join_line(previous, segment);
  if (line.empty()) return;
  std::size_t written = 0;
  while (written < line.size()) {
    const auto n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace zarvo_mcp::statusline
