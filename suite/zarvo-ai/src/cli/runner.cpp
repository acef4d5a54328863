#include "zarvo_ai/cli/runner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "tavo_core/child_process.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_ai/cli/find.hpp"

extern char** environ;

namespace zarvo_ai::cli {
namespace {

std::mutex g_workspace_mutex;
std::optional<std::filesystem::path> g_workspace;

bool is_private_folder_of_ours(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

std::vector<std::string> environment_with_path(const std::string& path) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::string_view(*entry).substr(0, 5) != "PATH=") environment.emplace_back(*entry);
  environment.push_back("PATH=" + path);
  return environment;
}

}  // namespace

std::filesystem::path temporary_folder() {
  std::error_code failed;
  auto folder = std::filesystem::temp_directory_path(failed);
  return failed ? std::filesystem::path("/tmp") : folder;
}

AiError launch_error(const std::string& program, const std::string& detail) {
  const std::string stem = std::filesystem::path(program).stem().string();
  if (tavo_core::unicode::ascii_lower(stem) == "codex") return AiError::server(127, "Could not launch Codex CLI: " + detail);
  return AiError::server(127, "Could not launch '" + program + "': " + detail +
                                  ". Is the `claude` CLI installed and on your PATH?");
}

void set_claude_workspace_dir(const std::filesystem::path& folder) {
  std::lock_guard lock(g_workspace_mutex);
  if (!g_workspace) g_workspace = folder;
}

std::filesystem::path claude_workspace_dir() {
  std::optional<std::filesystem::path> configured;
  {
    std::lock_guard lock(g_workspace_mutex);
    configured = g_workspace;
  }
  const auto temporary = temporary_folder();
  if (configured) {
    std::error_code failed;
    std::filesystem::create_directories(*configured, failed);
    return failed ? temporary : *configured;
  }
  const auto shared = temporary / "zarvo-claude-workspace";
  ::mkdir(shared.c_str(), 0700);
  if (is_private_folder_of_ours(shared)) return shared;
  std::string pattern = (temporary / "zarvo-claude-workspace-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  return temporary;
}

RunResult ProcessRunner::run(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& stdin_text, std::stop_token stop) const {
  const auto found = find_executable(program);
  if (!found) return tavo_core::err(launch_error(program, "executable not found"));
  const Launch launch = resolve_npm_shim(*found);

  std::vector<std::string> argv{launch.program.string()};
  argv.insert(argv.end(), launch.leading_args.begin(), launch.leading_args.end());
  argv.insert(argv.end(), args.begin(), args.end());
  tavo_core::child_process::Options options;
  options.environment = environment_with_path(child_path_value());
  options.folder = working_dir_ ? *working_dir_ : claude_workspace_dir();
  options.input = stdin_text;
  options.capture_errors = true;
  if (timeout_) options.time_limit = *timeout_;
  options.cancel = std::move(stop);

  auto done = tavo_core::child_process::run(argv, options);
  if (!done) return tavo_core::err(launch_error(program, done.error().message()));
  if (done->end == tavo_core::child_process::End::timed_out) return tavo_core::err(AiError::with(AiError::Kind::Timeout));
  if (done->end == tavo_core::child_process::End::cancelled)
    return tavo_core::err(AiError::with(AiError::Kind::Other, "cancelled"));
  std::string output = tavo_core::unicode::to_valid_utf8(done->output);
  if (done->exit_code == 0) return output;
  const std::string errors(tavo_core::unicode::trim(tavo_core::unicode::to_valid_utf8(done->errors)));
  return tavo_core::err(AiError::server(done->exit_code, errors.empty() ? output : errors));
}

}  // namespace zarvo_ai::cli
