#include "startup/fatal.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "tavo_app/process/logging.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::startup {

void fatal(const std::string& text, int code) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(nullptr);
  std::_Exit(code);
}

void fatal_error(const std::string& text, SourcePlace where) {
  const std::string location = fmt::format("{}:{}:{}", where.file, where.line, where.column);
  const std::string thread = logging::thread_name_for_report();
  tavo_core::log::error(kLogTarget, "panic in thread '{}' at {}: {}", thread, location, text);
  std::fflush(nullptr);
  fatal(fmt::format("thread '{}' panicked at {}:\n{}", thread, location, text), 101);
}

}  // namespace tavo_app::startup
