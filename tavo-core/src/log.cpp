#include "tavo_core/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>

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
  return g_min_level.load();
}

void write(Level level, std::string_view target, std::string_view message) {
  {
    std::lock_guard lock(captures_mutex());
    for (auto* state : captures()) {
      std::lock_guard inner(state->mutex);
      state->records.push_back(Record{level, std::string(target), std::string(message)});
    }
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
