#pragma once
// Running an AI command-line tool as a child process: the prompt on its standard input, its
// standard output as the answer, every failure an AiError. A run blocks its calling thread
// (never the GTK main thread) until the child ends, its time is up or the stop is requested;
// a time-out or a stop kills the child and everything it started.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_ai/ai_error.hpp"

namespace zarvo_ai::cli {

using RunResult = tavo_core::Result<std::string, AiError>;

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // The child's standard output (invalid UTF-8 replaced), or the error. Any thread; several
  // runs at once are fine.
  virtual RunResult run(const std::string& program, const std::vector<std::string>& args,
                        const std::optional<std::string>& stdin_text, std::stop_token stop) const = 0;
};

class ProcessRunner final : public CommandRunner {
 public:
  // Unset folder: claude_workspace_dir(); unset timeout: no limit.
  ProcessRunner(std::optional<std::filesystem::path> working_dir, std::optional<std::chrono::milliseconds> timeout)
      : working_dir_(std::move(working_dir)), timeout_(timeout) {}

  // The program is found by name or path; the child gets PATH extended by the install folders
  // (the rest of the environment is ours), the prompt through a pipe (the null device when
  // none is given). Exit 0 gives the output untrimmed; another exit Server with the exit code
  // and the trimmed standard error (or the output when that is empty). A requested stop gives
  // Other("cancelled").
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::optional<std::string>& stdin_text, std::stop_token stop) const override;

 private:
  std::optional<std::filesystem::path> working_dir_;
  std::optional<std::chrono::milliseconds> timeout_;
};

// The system's temporary folder: TMPDIR, else /tmp.
std::filesystem::path temporary_folder();

// Server 127: "Could not launch Codex CLI: <detail>" for a program named codex, else
// "Could not launch '<program>': <detail>. Is the `claude` CLI installed and on your PATH?".
AiError launch_error(const std::string& program, const std::string& detail);

// The folder of runs without a working folder: the one set at start, else
// "zarvo-claude-workspace" in the temporary folder, made private (0700) and used only while it
// is a folder of this user and no link, since another user could make that name first; else a
// fresh private folder beside it; the temporary folder itself when nothing can be made.
std::filesystem::path claude_workspace_dir();

// Sets the folder once per process; later calls change nothing. Any thread.
void set_claude_workspace_dir(const std::filesystem::path& folder);

}  // namespace zarvo_ai::cli
