#pragma once
// Logging facade: every line carries its target, the module path of the code that logs
// ("tavo_core::lenient", "zarvo_graph::change_bus"). Lines go to standard error through
// spdlog; tests can capture them.

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_core::log {

enum class Level { trace, debug, info, warn, error };

std::string_view level_text(Level level);

// One log line as handed to the sinks.
struct Record {
  Level level;
  std::string target;
  std::string message;
};

// Writes one line (unless the level is filtered out).
void write(Level level, std::string_view target, std::string_view message);

// Lines below this level are dropped; the default is info. An installed pipeline's filter
// takes its place.
void set_min_level(Level level);
Level min_level();

// A level-and-target filter from a directive list: directives separated by commas, each a
// level ("info"), a target with a level ("tavo_app::surface=debug") or a target alone (all
// its levels); levels are trace, debug, info, warn, error and off. A target covers its
// sub-modules ("tavo_app" covers "tavo_app::surface"); the longest one that covers a line
// decides, else the bare level, else nothing is shown.
class Filter {
 public:
  // Nothing when any directive is not valid.
  static std::optional<Filter> parse(std::string_view directives);
  bool enabled(Level level, std::string_view target) const;
  // The most verbose level that any directive lets through (error when all are off).
  Level most_verbose() const;

 private:
  std::optional<Level> fallback_;  // nothing: off
  std::vector<std::pair<std::string, std::optional<Level>>> targets_;
};

// The process's outputs once logging is set up: a console stream (standard output unless a
// program whose standard output carries a protocol names another; without the target unless
// asked, coloured when asked) and a file (with the target, never coloured).
struct Pipeline {
  Filter filter = *Filter::parse("info");
  bool colour = true;
  std::FILE* file = nullptr;  // appended to; the pipeline owns it once installed
  std::FILE* console = stdout;  // not owned
  bool console_target = false;
};

// Makes the pipeline the process-wide output. When one is installed already, the new one
// is dropped (its file closed) and false is returned.
bool install(Pipeline pipeline);

// One line as the outputs write it, without the line break: the UTC time in RFC 3339 with
// six fractional digits, the level right-aligned in five characters, the target followed by
// ":" when given, and the message.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point at, bool colour);

template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (min_level() <= Level::trace) write(Level::trace, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (min_level() <= Level::debug) write(Level::debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (min_level() <= Level::info) write(Level::info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (min_level() <= Level::warn) write(Level::warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (min_level() <= Level::error) write(Level::error, target, fmt::format(f, std::forward<A>(a)...));
}

// Collects every line written while it lives (all levels, whatever the filter), for tests
// and diagnostics. Captures may nest; each sees the lines written during its own life.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  // True when a line of the target at the level contains the text.
  bool contains(Level level, std::string_view target, std::string_view text) const;

  struct State;  // shared with the writer

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tavo_core::log
