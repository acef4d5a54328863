#pragma once
// How start-up ends the process on an error. Before logging exists the text goes to standard
// error alone; after the panic report is installed the report's log line is written as well,
// and standard error carries the report (a program started from a terminal shows why it did
// not start). Main thread.

#include <string>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace tavo_app::startup {

// The text and a line feed on standard error, then the exit with the code.
[[noreturn]] void fatal(const std::string& text, int code);

// Where a call stands in the source: std::source_location where the library has it, else the
// compiler's builtins (clang 14 with this library, which the fuzz targets are built with).
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;
  unsigned column = 0;
#if defined(__cpp_lib_source_location)
  static constexpr SourcePlace here(std::source_location where = std::source_location::current()) {
    return SourcePlace{where.file_name(), where.line(), where.column()};
  }
#else
  static constexpr SourcePlace here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                    unsigned column = __builtin_COLUMN()) {
    return SourcePlace{file, line, column};
  }
#endif
};

// A fatal error of start-up: the panic report's ERROR line (target "tavo_app"), then on
// standard error "thread 'main' panicked at <file>:<line>:<column>:" and the text on the
// next line; exit code 101.
[[noreturn]] void fatal_error(const std::string& text, SourcePlace where = SourcePlace::here());

}  // namespace tavo_app::startup
