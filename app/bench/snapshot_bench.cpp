// Speed of one snapshot build over a store of 50,000 entries with three running timers and a
// busy today: with the panel hidden (cache hits) and visible (every build computes afresh);
// the unassigned entries read and converted afresh, the peer of the cached list; the build and
// its text right after a store write that adds a row (a timer started and stopped, an entry
// without a project, or one inserted where the store's listeners do not hear of it; the text written straight from the record, next to the text of a JSON value
// built first), over stores of 5,000, 50,000 and 200,000 entries, each beside the same build and
// text with no write between, in the same run;
// the whole path of the publisher over a real application state (build and JSON); and a burst
// of 100 snapshot requests, which the publisher turns into one build.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <map>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include "../tests/snapshot/store_sources.hpp"
#include "bench_application.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/views/app_state_builder.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/busy_store.hpp"

namespace {

using tavo_core::Instant;

const Instant kNow = *Instant::from_civil(2026, 3, 4, 15, 0, 0);

// The busy user's store of `entries` entries with three running timers.
void seed(const tavo_storage::Store& store, int entries = 50'000) {
  tavo_testing::BusyStore shape;
  shape.now = kNow;
  shape.entries = entries;
  shape.running = 3;
  if (auto failed = tavo_testing::seed_busy_store(*store.lock_connection(), shape)) throw std::runtime_error(*failed);
}

tavo_app::testing::StoreSources& sources(int entries = 50'000) {
  static std::map<int, tavo_app::testing::StoreSources*> made;
  auto& src = made[entries];
  if (!src) {
    src = new tavo_app::testing::StoreSources();
    src->now = kNow;
    seed(src->store(), entries);
    src->state.runtime.recent_project_ids = {"p1_1", "p2_2", "p3_3", "p4_4"};
  }
  return *src;
}

// The two writes of the benchmarks, each of a new row through the store, so that the change
// reaches the caches as it does in the application; the row's id, or nothing when no row was
// written. A timer started beside the running ones and stopped again (today's rows change), or
// an entry without a project (the unassigned list changes), or such an entry inserted on the
// store's connection outside its methods, a write no change set announces.
enum class Write { timer_start_stop, unassigned_entry, unheard_entry };

std::optional<std::string> write_new_row(const tavo_storage::Store& store, Write write, int n) {
  if (write == Write::timer_start_stop) {
    auto started = store.start_timer("p1_1", fmt::format("bench {}", n), kNow, true, kNow);
    if (!started || !store.end_entry(started->entry.entry.id, kNow, kNow)) return std::nullopt;
    return started->entry.entry.id;
  }
  std::string id = fmt::format("bench-unassigned-{}", n);
  if (write == Write::unheard_entry) {
    const auto inserted = store.lock_connection()->exec(fmt::format(
        "INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running, is_manual)"
        " VALUES ('{0}', 'call {0}', '{1}', '{2}', 10, 0, 1)",
        id, tavo_core::format_db_timestamp(*kNow.plus_seconds(-7200)), tavo_core::format_db_timestamp(*kNow.plus_seconds(-6600))));
    const auto back = store.unassigned_entry(id);
    if (!inserted || !back || !*back) return std::nullopt;
    return id;
  }
  auto written = store.upsert_entry(id, fmt::format("call {}", n), *kNow.plus_seconds(-7200),
                                    *kNow.plus_seconds(-6600), kNow);
  if (!written || !written->created) return std::nullopt;
  return id;
}

// Deletes the row written again, the unheard one as quietly as it came: a change set between
// two unheard writes would let the second pass for announced.
bool delete_row(const tavo_storage::Store& store, Write write, const std::string& id) {
  if (write != Write::unheard_entry) return store.delete_entry(id, false).has_value();
  return store.lock_connection()->exec(fmt::format("DELETE FROM time_entry WHERE id = '{}'", id)).has_value();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_BuildSnapshotPanelHidden(benchmark::State& state) {
  auto& src = sources();
  src.visible = false;
  for (auto _ : state) benchmark::DoNotOptimize(tavo_app::snapshot::build_snapshot(src, 1, 1));
}
BENCHMARK(BM_BuildSnapshotPanelHidden)->Unit(benchmark::kMillisecond);

void BM_BuildSnapshotPanelVisible(benchmark::State& state) {
  auto& src = sources();
  src.visible = true;
  for (auto _ : state) benchmark::DoNotOptimize(tavo_app::snapshot::build_snapshot(src, 1, 1));
}
BENCHMARK(BM_BuildSnapshotPanelVisible)->Unit(benchmark::kMillisecond);

void BM_BuildSnapshotAllTimeVisible(benchmark::State& state) {
  auto& src = sources();
  src.visible = true;
  src.period = tavo_app::snapshot::PanelPeriod{tavo_app::ipc::Period::all_time, {}, {}};
  for (auto _ : state) benchmark::DoNotOptimize(tavo_app::snapshot::build_snapshot(src, 1, 1));
  src.period.reset();
}
BENCHMARK(BM_BuildSnapshotAllTimeVisible)->Unit(benchmark::kMillisecond);

// What every build did for the unassigned entries before they were cached.
void BM_UnassignedReadAfresh(benchmark::State& state) {
  auto& src = sources();
  for (auto _ : state) {
    auto entries = src.store().unassigned_entries();
    benchmark::DoNotOptimize(tavo_app::snapshot::entry_views(std::move(*entries)));
  }
}
BENCHMARK(BM_UnassignedReadAfresh)->Unit(benchmark::kMillisecond);

// After each write of a new row, the build with the panel visible and the snapshot's text;
// then the same build and text with no write between, the peer. Only builds and texts are
// timed; the row is deleted again afterwards, so the store keeps its size. `tree` writes the
// text of the JSON value, as the publisher did before the text was written from the record.
void build_and_text_after_write(benchmark::State& state, Write write, bool tree) {
  const int entries = static_cast<int>(state.range(0));
  auto& src = sources(entries);
  src.visible = true;
  auto build_and_text = [&] {
    const auto began = std::chrono::steady_clock::now();
    auto snapshot = tavo_app::snapshot::build_snapshot(src, 1, 1);
    std::string text = tree ? tavo_app::ipc::snapshot_json(snapshot).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                            : tavo_app::ipc::snapshot_text(snapshot);
    benchmark::DoNotOptimize(text);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  // The caches' first read of the store is neither side's: made before the timed builds.
  build_and_text();
  std::vector<double> after_write;
  std::vector<double> no_write;
  int n = 0;
  for (auto _ : state) {
    const auto id = write_new_row(src.store(), write, ++n);
    if (!id) {
      state.SkipWithError("the store wrote no row");
      return;
    }
    after_write.push_back(build_and_text());
    no_write.push_back(build_and_text());
    state.SetIterationTime(after_write.back());
    if (!delete_row(src.store(), write, *id)) {
      state.SkipWithError("the row was not deleted");
      return;
    }
  }
  const double ours = median(after_write);
  const double peer = median(no_write);
  state.counters["median_ms"] = ours * 1e3;
  state.counters["no_write_median_ms"] = peer * 1e3;
  state.counters["x_no_write"] = ours / peer;
  if (tree || write != Write::timer_start_stop) return;
  namespace summary = tavo_testing::bench_summary;
  summary::add_row(fmt::format("snapshot build + text after a timer start/stop, {} entries", entries),
                   summary::milliseconds(ours), "no write " + summary::milliseconds(peer), ours / peer,
                   entries == 200'000 ? "under 5 ms" : entries == 50'000 ? "under 2 ms" : "");
}

// Goal: under 2 ms at 50,000 entries, under 5 ms at 200,000.
void BM_BuildAndTextAfterTimerStartStop(benchmark::State& state) {
  build_and_text_after_write(state, Write::timer_start_stop, false);
}
BENCHMARK(BM_BuildAndTextAfterTimerStartStop)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Arg(200'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A write that changes the unassigned list, whose text is then written again.
void BM_BuildAndTextAfterUnassignedWrite(benchmark::State& state) {
  build_and_text_after_write(state, Write::unassigned_entry, false);
}
BENCHMARK(BM_BuildAndTextAfterUnassignedWrite)->Arg(50'000)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A write the store's listeners never hear of: the content version tells, the list is read whole.
void BM_BuildAndTextAfterUnheardWrite(benchmark::State& state) {
  build_and_text_after_write(state, Write::unheard_entry, false);
}
BENCHMARK(BM_BuildAndTextAfterUnheardWrite)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BuildAndTreeTextAfterWrite(benchmark::State& state) {
  build_and_text_after_write(state, Write::timer_start_stop, true);
}
BENCHMARK(BM_BuildAndTreeTextAfterWrite)->Arg(50'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The shell as the publisher sees it: counts the snapshots emitted.
class CountingApp final : public tavo_app::shell::AppHandle {
 public:
  tavo_core::Result<void, std::string> emit_to_all(std::string_view, const nlohmann::ordered_json& payload) override {
    const std::string text = payload.dump();  // what the shell sends the windows
    benchmark::DoNotOptimize(text);
    {
      std::lock_guard lock(mutex_);
      ++emitted_;
    }
    changed_.notify_all();
    return {};
  }
  std::shared_ptr<tavo_app::surface::Surface> surface() const override { return nullptr; }

  std::uint64_t emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  bool wait_for(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return emitted_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t emitted_ = 0;
};

class CountingSnapshots final : public tavo_app::snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const tavo_app::state::AppState& state, std::uint64_t revision,
                                        std::uint64_t data_revision) override {
    ++builds;
    return inner.build_snapshot(state, revision, data_revision);
  }
  tavo_app::snapshot::AppStateSnapshots inner;
  std::atomic<std::uint64_t> builds = 0;
};

// An application state over the same store, with the real builder and a counting shell.
struct Application {
  Application() {
    state = base.state;
    seed(state->store());
    state->update_runtime([](tavo_app::state::PersistedRuntime& r) { r.recent_project_ids = {"p1_1", "p2_2"}; });
    tavo_app::state::AppState::start_publisher(state);
  }

  std::shared_ptr<CountingApp> app = std::make_shared<CountingApp>();
  std::shared_ptr<CountingSnapshots> builder = std::make_shared<CountingSnapshots>();
  tavo_app::bench::BenchApplication base{kNow, "Europe/Berlin", app, builder};
  std::shared_ptr<tavo_app::state::AppState> state;
};

Application& application() {
  static auto* a = new Application();
  return *a;
}

// The build over the state alone.
void BM_PublisherBuild(benchmark::State& state) {
  auto& a = application();
  for (auto _ : state) benchmark::DoNotOptimize(a.builder->inner.build(*a.state, 1, 1));
}
BENCHMARK(BM_PublisherBuild)->Unit(benchmark::kMillisecond);

// The publisher's work for one snapshot: the build over the state and its JSON text.
void BM_PublisherBuildAndJson(benchmark::State& state) {
  auto& a = application();
  for (auto _ : state) {
    auto json = a.builder->build_snapshot(*a.state, 1, 1);
    benchmark::DoNotOptimize(json.dump());
  }
}
BENCHMARK(BM_PublisherBuildAndJson)->Unit(benchmark::kMillisecond);

// The publisher's work for one snapshot after a write: the build and its text as it is emitted.
void BM_PublisherBuildAndTextAfterWrite(benchmark::State& state) {
  auto& a = application();
  int n = 0;
  for (auto _ : state) {
    const auto id = write_new_row(a.state->store(), Write::timer_start_stop, ++n);
    if (!id) {
      state.SkipWithError("the store wrote no row");
      return;
    }
    const auto began = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(a.builder->inner.snapshot_text(*a.state, 1, 1));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (!a.state->store().delete_entry(*id, false)) {
      state.SkipWithError("the row was not deleted");
      return;
    }
  }
}
BENCHMARK(BM_PublisherBuildAndTextAfterWrite)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the first of 100 requests to the snapshot emitted; the counter shows the builds per burst.
void BM_RequestBurstOf100(benchmark::State& state) {
  auto& a = application();
  const std::uint64_t builds_before = a.builder->builds.load();
  std::uint64_t bursts = 0;
  for (auto _ : state) {
    const std::uint64_t target = a.app->emitted() + 1;
    for (int i = 0; i < 100; ++i) a.state->request_snapshot(i == 50);
    if (!a.app->wait_for(target)) state.SkipWithError("no snapshot emitted");
    ++bursts;
  }
  state.counters["builds_per_burst"] =
      static_cast<double>(a.builder->builds.load() - builds_before) / static_cast<double>(bursts);
}
BENCHMARK(BM_RequestBurstOf100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
