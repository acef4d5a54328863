#pragma once
// Running a program as a child process with an argument list (never through a shell) and
// collecting what it writes to standard output. Any thread may call it; it blocks until the
// child ends.

#include <string>
#include <system_error>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_core::child_process {

struct Finished {
  int exit_code = -1;  // -1 when the child ended by a signal
  std::string output;  // standard output; standard error goes to /dev/null
};

// Starts argv[0] (looked up in PATH when it has no "/") with the arguments and the calling
// process's environment, standard input from /dev/null. Fails when the program cannot be
// started (ENOENT for a missing one) or the output cannot be read.
Result<Finished, std::error_code> run(const std::vector<std::string>& argv);

}  // namespace tavo_core::child_process
