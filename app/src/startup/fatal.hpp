#pragma once
// How start-up ends the process on an error. Before logging exists the text goes to standard
// error alone; after the panic report is installed the report's log line is written as well,
// and standard error carries the report (a program started from a terminal shows why it did
// not start). Main thread.

#include <source_location>
#include <string>

namespace tavo_app::startup {

// The text and a line feed on standard error, then the exit with the code.
[[noreturn]] void fatal(const std::string& text, int code);

// A fatal error of start-up: the panic report's ERROR line (target "tavo_app"), then on
// standard error "thread 'main' panicked at <file>:<line>:<column>:" and the text on the
// next line; exit code 101.
[[noreturn]] void fatal_error(const std::string& text, std::source_location where = std::source_location::current());

}  // namespace tavo_app::startup
