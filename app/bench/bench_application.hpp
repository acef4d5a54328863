#pragma once
// The application state the command benchmarks run over: a real store in a fresh temporary
// folder, a shell, snapshot builder and alerts that do nothing (or what the benchmark gives),
// and a clock standing still at the benchmark's instant.

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/load_options.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::bench {

class QuietApp final : public shell::AppHandle {
 public:
  tavo_core::Result<void, std::string> emit_to_all(std::string_view, const nlohmann::ordered_json&) override {
    return {};
  }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
};

class NoSnapshots final : public snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const state::AppState&, std::uint64_t, std::uint64_t) override {
    return nlohmann::ordered_json::object();
  }
};

class NoAlerts final : public orchestrator::alerts::Alerts {
 public:
  void show_timer_error(const state::AppState&, std::string_view, std::string_view) override {}
  void ask_timer_recovery(const state::AppState&) override {}
  void ask_idle_recovery(const state::AppState&) override {}
  void withdraw_queued(std::string_view) override {}
  void show_message(const state::AppState&, std::string_view, std::string_view, std::vector<std::string>) override {}
  void ask_question(const state::AppState&, std::string, std::string, std::string, std::string,
                    orchestrator::alerts::QuestionAnswer answer) override {
    answer(orchestrator::alerts::QuestionChoice::decline);
  }
  tavo_core::Result<void, std::string> emit_panel_toast(const state::AppState&, ipc::ToastKind, std::string_view,
                                                        std::vector<std::string>) override {
    return tavo_core::ok;
  }
};

class FixedClock final : public state::Clock {
 public:
  explicit FixedClock(tavo_core::Instant now) : now_(now) {}
  tavo_core::Instant utc_now() const override { return now_; }
  std::chrono::steady_clock::time_point monotonic_now() const override { return std::chrono::steady_clock::now(); }

 private:
  tavo_core::Instant now_;
};

// The state over an empty store in `zone`, loaded as the program loads it; the secrets stay
// in memory.
struct BenchApplication {
  explicit BenchApplication(tavo_core::Instant now, const char* zone = "Europe/Berlin",
                            std::shared_ptr<shell::AppHandle> app = std::make_shared<QuietApp>(),
                            std::shared_ptr<snapshot::SnapshotBuilder> builder = std::make_shared<NoSnapshots>()) {
    ::setenv("TAVO_SECRET_STORE", "memory", 1);
    ::setenv("TZ", zone, 1);
    state = load(now, std::move(app), std::move(builder));
  }

  // A state loaded afresh over the same folders, as the program loads it at a new start; the
  // old one is dropped only after, so the two are never at one address.
  void restart(tavo_core::Instant now) {
    auto fresh = load(now, std::make_shared<QuietApp>(), std::make_shared<NoSnapshots>());
    state = std::move(fresh);
  }

  std::filesystem::path store_file() const { return dir.path() / "data" / "tavo.sqlite"; }

  tavo_testing::TempDir dir;  // before state, so the store closes first
  std::shared_ptr<state::AppState> state;

 private:
  std::shared_ptr<state::AppState> load(tavo_core::Instant now, std::shared_ptr<shell::AppHandle> app,
                                        std::shared_ptr<snapshot::SnapshotBuilder> builder) const {
    paths::AppPaths paths{dir.path() / "data", dir.path() / "config"};
    auto loaded = state::AppState::load(
        state::Host{std::move(app), std::move(builder), std::make_shared<NoAlerts>(), std::make_shared<FixedClock>(now)},
        paths, {});
    if (!loaded) throw std::runtime_error(loaded.error());
    return *loaded;
  }
};

}  // namespace tavo_app::bench
