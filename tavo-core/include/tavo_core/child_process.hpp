#pragma once
// Running a program as a child process with an argument list (never through a shell) and
// collecting what it writes. Any thread may call it; it blocks until the child ends, its time
// is up or the caller cancels.
//
// The child runs in a process group of its own and holds no descriptor of ours beyond its three
// standard streams (an inherited descriptor would keep our file locks held and our pipes open).
// Its signal mask is empty and SIGPIPE has its default action again, whatever this process set.
// A time-out or a cancel kills the whole group and reaps the child, so neither the child nor a
// program it started outlives the call.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_core::child_process {

enum class End {
  exited,     // the child ended by itself (exit_code tells how)
  timed_out,  // the time limit passed; the group was killed
  cancelled,  // the stop was requested; the group was killed
};

struct Finished {
  int exit_code = -1;  // -1 when the child ended by a signal
  std::string output;  // standard output
  std::string errors;  // standard error, when Options::capture_errors
  End end = End::exited;
};

struct Options {
  // "NAME=value" texts; unset: this process's environment.
  std::optional<std::vector<std::string>> environment;
  // The child's working folder; unset: ours.
  std::optional<std::filesystem::path> folder;
  // Written to the child's standard input, which is then closed; unset: /dev/null.
  std::optional<std::string> input;
  // Standard error collected into Finished::errors; otherwise it goes to /dev/null.
  bool capture_errors = false;
  // Counted from the start; unset: no limit.
  std::optional<std::chrono::milliseconds> time_limit;
  // A requested stop ends the run at once.
  std::stop_token cancel;
};

// Starts argv[0] (looked up in this process's PATH when it has no "/") with the arguments.
// Fails when the program cannot be started (ENOENT for a missing one, the error of a folder
// that cannot be entered) or its output cannot be read; the child is reaped in every case.
Result<Finished, std::error_code> run(const std::vector<std::string>& argv, const Options& options);

// run() with this process's environment and folder, standard input from /dev/null and
// standard error to /dev/null, without a limit.
Result<Finished, std::error_code> run(const std::vector<std::string>& argv);

// A program started to live on its own: never waited for and never a child of ours.
struct Detached {
  std::vector<std::string> argv;         // argv[0] an absolute path (no PATH search)
  std::vector<std::string> environment;  // "NAME=value" texts, the whole environment
  std::filesystem::path folder;          // its working folder
};

// Starts the program in a session of its own, /dev/null on its standard streams and no other
// descriptor of ours, then returns without waiting. A short-lived intermediate process starts
// it and ends at once, so the program is adopted by the system's reaper and leaves no zombie
// here. Fails with the start's error (EACCES for a file without the execute bit, ENOENT for a
// missing one, the error of a folder that cannot be entered).
Result<void, std::error_code> start_detached(const Detached& program);

}  // namespace tavo_core::child_process
