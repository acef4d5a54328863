#include "agent_hooks/emit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "tavo_core/file_io.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "text/cleaners.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_mcp/agent_hook_emit.hpp"

namespace zarvo_mcp::agent_hooks {
namespace {

constexpr std::size_t kFileNamePart = 128;

void write_error_text(const std::string& text) { std::fputs(text.c_str(), stderr); }

}  // namespace

std::optional<EmitArgs> parse_emit_args(const std::vector<std::string>& arguments) {
  if (arguments.size() < 4 || arguments.size() > 6) return std::nullopt;
  const auto text = [&](std::size_t i) {
    return i < arguments.size() ? tavo_core::unicode::to_valid_utf8(arguments[i]) : std::string();
  };
  return EmitArgs{text(0), text(1), text(2), text(3), text(4), text(5)};
}

std::string event_file_name(const EmitArgs& args) {
  return text::file_name_part(args.tool, kFileNamePart) + "-" + text::file_name_part(args.session, kFileNamePart) + ".jsonl";
}

std::string utc_timestamp(const tavo_core::Instant& now) {
  const auto whole = tavo_core::Instant::from_unix(now.unix_seconds());
  return tavo_core::format_rfc3339_utc(whole.value_or(now));
}

std::string event_line(const EmitArgs& args, const tavo_core::Instant& now) {
  std::vector<std::pair<std::string, std::string>> members{{"tool", args.tool}, {"sessionId", args.session}, {"cwd", args.cwd}};
  if (!args.project.empty()) members.emplace_back("project", args.project);
  if (!args.transcript.empty()) members.emplace_back("transcriptPath", args.transcript);
  members.emplace_back("kind", args.kind);
  members.emplace_back("timestamp", utc_timestamp(now));
  std::string line = "{";
  const auto texts = text::json_member_texts(members);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) line += ", ";
    line += texts[i];
  }
  return line + "}";
}

tavo_core::Result<void, std::error_code> append_event(const std::filesystem::path& container, const EmitArgs& args,
                                                      const tavo_core::Instant& now) {
  const auto folder = zarvo_graph::core_store::ai_sessions_dir(container);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return tavo_core::err(error);
  const std::string line = event_line(args, now) + "\n";
  // Never truncated: hooks of one session append to the same file, each line in one write.
  const int fd = ::open((folder / event_file_name(args)).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return tavo_core::err(tavo_core::file_io::last_os_error());
  const tavo_core::file_io::Descriptor file(fd);
  std::size_t written = 0;
  while (written < line.size()) {
    const auto n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tavo_core::err(tavo_core::file_io::last_os_error());
    written += static_cast<std::size_t>(n);
  }
  return tavo_core::ok;
}

int run_emit(const std::vector<std::string>& arguments) {
  const auto args = parse_emit_args(arguments);
  if (!args) {
    write_error_text("usage: zarvo-mcp agent-hook-emit <tool> <kind> <session> <cwd> [<project> [<transcript>]]\n");
    return 2;
  }
  const auto container = zarvo_graph::core_store::container_dir();
  if (!container) {
    write_error_text("zarvo-mcp agent-hook-emit: " + container.error().message() + "\n");
    return 1;
  }
  const auto now = tavo_core::Instant::now();
  if (auto appended = append_event(*container, *args, now); !appended) {
    write_error_text("zarvo-mcp agent-hook-emit: " + appended.error().message() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace zarvo_mcp::agent_hooks
