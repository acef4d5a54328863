#pragma once
// Logging facade: every line carries its target, the module path of the code that logs
// ("tavo_core::lenient", "zarvo_graph::change_bus"). Lines go to standard error through
// spdlog; tests can capture them.

#include <fmt/format.h>

#include <memory>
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

// Lines below this level are dropped; the default is info.
void set_min_level(Level level);
Level min_level();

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
