#include "tavo_core/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <mutex>

#include "tavo_core/unicode.hpp"

namespace tavo_core::log {

struct Capture::State {
  mutable std::mutex mutex;
  std::vector<Record> records;
};

namespace {

std::atomic<Level> g_min_level{Level::info};

std::mutex& captures_mutex() {
  static std::mutex m;
  return m;
}

std::vector<Capture::State*>& captures() {
  static std::vector<Capture::State*> list;
  return list;
}

// The installed pipeline; set once, never removed.
struct Installed {
  Pipeline pipeline;
  std::mutex console_mutex;
  std::mutex file_mutex;
};
std::atomic<Installed*> g_installed{nullptr};

std::optional<std::optional<Level>> parse_level(std::string_view text) {
  const std::string lower = unicode::ascii_lower(text);
  if (lower == "trace") return std::optional<Level>(Level::trace);
  if (lower == "debug") return std::optional<Level>(Level::debug);
  if (lower == "info") return std::optional<Level>(Level::info);
  if (lower == "warn" || lower == "warning") return std::optional<Level>(Level::warn);
  if (lower == "error") return std::optional<Level>(Level::error);
  if (lower == "off") return std::optional<Level>();
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ':' || c == '-'; });
}

bool covers(std::string_view directive, std::string_view target) {
  if (target.substr(0, directive.size()) != directive) return false;
  return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

const char* level_colour(Level level) {
  switch (level) {
    case Level::error: return "\x1b[31m";
    case Level::warn: return "\x1b[33m";
    case Level::info: return "\x1b[32m";
    case Level::debug: return "\x1b[34m";
    case Level::trace: return "\x1b[35m";
  }
  return "";
}

void write_installed(Installed& out, Level level, std::string_view target, std::string_view message) {
  if (!out.pipeline.filter.enabled(level, target)) return;
  const auto now = std::chrono::system_clock::now();
  {
    const std::string_view shown_target = out.pipeline.console_target ? target : std::string_view();
    const std::string line = format_line(level, shown_target, message, now, out.pipeline.colour) + "\n";
    std::lock_guard lock(out.console_mutex);
    std::fwrite(line.data(), 1, line.size(), out.pipeline.console);
    std::fflush(out.pipeline.console);
  }
  if (out.pipeline.file) {
    const std::string line = format_line(level, target, message, now, false) + "\n";
    std::lock_guard lock(out.file_mutex);
    std::fwrite(line.data(), 1, line.size(), out.pipeline.file);
    std::fflush(out.pipeline.file);
  }
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

spdlog::logger& logger() {
  static std::shared_ptr<spdlog::logger> instance = [] {
    auto l = std::make_shared<spdlog::logger>("tavo", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    l->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %v", spdlog::pattern_time_type::utc);
    l->set_level(spdlog::level::trace);
    return l;
  }();
  return *instance;
}

}  // namespace

std::string_view level_text(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
  }
  return "INFO";
}

void set_min_level(Level level) { g_min_level.store(level); }
Level min_level() {
  {
    std::lock_guard lock(captures_mutex());
    if (!captures().empty()) return Level::trace;
  }
  if (Installed* out = g_installed.load()) return out->pipeline.filter.most_verbose();
  return g_min_level.load();
}

std::optional<Filter> Filter::parse(std::string_view directives) {
  Filter filter;
  bool any = false;
  std::size_t start = 0;
  while (start <= directives.size()) {
    auto comma = directives.find(',', start);
    if (comma == std::string_view::npos) comma = directives.size();
    std::string_view d = directives.substr(start, comma - start);
    start = comma + 1;
    d = unicode::trim(d);
    if (d.empty()) continue;
    any = true;
    const auto eq = d.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(d)) {
        filter.fallback_ = *level;
      } else if (valid_target(d)) {
        filter.targets_.emplace_back(std::string(d), Level::trace);
      } else {
        return std::nullopt;
      }
      continue;
    }
    const std::string_view target = d.substr(0, eq);
    auto level = parse_level(d.substr(eq + 1));
    if (!valid_target(target) || !level) return std::nullopt;
    filter.targets_.emplace_back(std::string(target), *level);
  }
  if (!any) return std::nullopt;
  // The longest target is tried first.
  std::stable_sort(filter.targets_.begin(), filter.targets_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
  for (const auto& [prefix, limit] : targets_) {
    if (covers(prefix, target)) return limit && level >= *limit;
  }
  return fallback_ && level >= *fallback_;
}

Level Filter::most_verbose() const {
  Level most = fallback_.value_or(Level::error);
  for (const auto& [prefix, limit] : targets_)
    if (limit && *limit < most) most = *limit;
  return most;
}

bool install(Pipeline pipeline) {
  auto* next = new Installed{std::move(pipeline), {}, {}};
  Installed* expected = nullptr;
  if (!g_installed.compare_exchange_strong(expected, next)) {
    if (next->pipeline.file) std::fclose(next->pipeline.file);
    delete next;
    return false;
  }
  return true;
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point at, bool colour) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(at.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(micros / 1000000);
  long fraction = static_cast<long>(micros % 1000000);
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  std::string stamp = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
  std::string level_text_padded = fmt::format("{:>5}", level_text(level));
  if (colour) {
    stamp = "\x1b[2m" + stamp + "\x1b[0m";
    level_text_padded = level_colour(level) + level_text_padded + "\x1b[0m";
  }
  if (target.empty()) return fmt::format("{} {} {}", stamp, level_text_padded, message);
  return fmt::format("{} {} {}: {}", stamp, level_text_padded, target, message);
}

void write(Level level, std::string_view target, std::string_view message) {
  {
    std::lock_guard lock(captures_mutex());
    for (auto* state : captures()) {
      std::lock_guard inner(state->mutex);
      state->records.push_back(Record{level, std::string(target), std::string(message)});
    }
  }
  if (Installed* out = g_installed.load()) {
    write_installed(*out, level, target, message);
    return;
  }
  if (level < g_min_level.load()) return;
  logger().log(to_spdlog(level), "{}: {}", target, message);
}

Capture::Capture() : state_(std::make_unique<State>()) {
  std::lock_guard lock(captures_mutex());
  captures().push_back(state_.get());
}

Capture::~Capture() {
  std::lock_guard lock(captures_mutex());
  auto& list = captures();
  list.erase(std::remove(list.begin(), list.end(), state_.get()), list.end());
}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

bool Capture::contains(Level level, std::string_view target, std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->records.begin(), state_->records.end(), [&](const Record& r) {
    return r.level == level && r.target == target && r.message.find(text) != std::string::npos;
  });
}

}  // namespace tavo_core::log
