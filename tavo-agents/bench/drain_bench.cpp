// A drain over many finished event files with nothing new, beside the floor of listing the
// folder and looking at each file, which every drain does anyway.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tavo_agents/watcher/event_watcher.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 5000;

struct Folder {
  tavo_testing::TempDir dir;
  Folder() {
    fs::create_directories(dir.path() / "ai-sessions");
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(dir.path() / "ai-sessions" / ("claude-" + std::to_string(i) + ".jsonl"))
          << R"({"tool": "claude", "sessionId": "s", "cwd": "/p", "kind": "end", "timestamp": "2026-03-05T09:15:00Z"})"
          << "\n";
  }
};

Folder& folder() {
  static Folder shared;
  return shared;
}

void BM_DrainWithNothingNew(benchmark::State& state) {
  const fs::path events = folder().dir.path() / "ai-sessions";
  tavo_agents::watcher::EventWatcher watcher(events, events / ".offsets.json");
  (void)watcher.read_new_events();
  for (auto _ : state) benchmark::DoNotOptimize(watcher.read_new_events());
}
BENCHMARK(BM_DrainWithNothingNew)->Unit(benchmark::kMillisecond);

void BM_ListAndStatOnly(benchmark::State& state) {
  const fs::path events = folder().dir.path() / "ai-sessions";
  for (auto _ : state) {
    std::size_t regular = 0;
    for (const auto& entry : fs::directory_iterator(events)) {
      struct stat info {};
      if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) ++regular;
    }
    benchmark::DoNotOptimize(regular);
  }
}
BENCHMARK(BM_ListAndStatOnly)->Unit(benchmark::kMillisecond);

}  // namespace
