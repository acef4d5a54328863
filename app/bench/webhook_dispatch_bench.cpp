// Speed of one time-entry change fanned out to three webhooks over a store of 50,000 entries:
// WebhookService::dispatch from the event to the three stored deliveries (their bodies built
// with the entry's amounts, the project's total and the month's totals), beside the store reads
// it needs alone (the subscribed webhooks, the client, the project, its total, the entry's
// billing and the month's totals) from the same store in the same run. No runtime is given, so
// nothing is sent: the deliveries wait for the retry processor. Goal: x_floor at most 2.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench_application.hpp"
#include "paired_runs.hpp"
#include "tavo_app/services/app_webhook_store.hpp"
#include "tavo_app/services/webhook_data.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/second_connection.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/busy_store.hpp"
#include "tavo_webhooks/service.hpp"

namespace {

using tavo_core::Instant;
namespace wi = tavo_app::services::webhooks_ipc;

const Instant kNow = *Instant::from_civil(2026, 3, 20, 17, 0, 0);

struct Application {
  Application() {
    tavo_testing::BusyStore shape;
    shape.now = kNow;
    if (auto failed = tavo_testing::seed_busy_store(*base.state->store().lock_connection(), shape)) {
      throw std::runtime_error(*failed);
    }
    const tavo_storage::StoreLocation location{base.store_file(), {}};
    for (int i = 0; i < 3; ++i) {
      tavo_core::WebhookConfig config;
      config.id = "hook-" + std::to_string(i);
      config.name = "Receiver " + std::to_string(i);
      config.url = "https://hooks.example.com/" + std::to_string(i);
      config.events = "time_entry_created,time_entry_updated,time_entry_stopped";
      config.is_active = true;
      config.created_at = kNow;
      if (!tavo_storage::insert_webhook(location, config)) throw std::runtime_error("webhook insert failed");
    }
    const auto& services = base.state->services();
    store = base.state->store();
    data = std::make_shared<wi::StoreWebhookDataSource>(store, services.billing);
    service = tavo_webhooks::WebhookService::create(std::make_shared<wi::AppWebhookStore>(store, location),
                                                    std::make_shared<wi::AppWebhookSecretStore>(services.secrets), data,
                                                    std::string("nothing is sent in this benchmark"));
    entry = store.get_entry("e49000").value().value();
  }

  tavo_app::bench::BenchApplication base{kNow};
  tavo_storage::Store store = base.state->store();
  std::shared_ptr<wi::StoreWebhookDataSource> data;
  std::shared_ptr<tavo_webhooks::WebhookService> service;
  tavo_core::TimeEntry entry;
};

Application& application() {
  static auto* a = new Application();
  return *a;
}

void BM_WebhookDispatchVsStoreReads(benchmark::State& state) {
  auto& a = application();
  // Each dispatch says once per delivery that it waits for the processor.
  tavo_core::log::set_min_level(tavo_core::log::Level::error);
  std::size_t bytes = 0;
  tavo_app::bench::run_paired(
      state,
      [&] {
        a.service->dispatch(tavo_core::WebhookEvent::TimeEntryUpdated, a.entry);
        return true;
      },
      [&] {
        auto hooks = a.store.webhooks_for_event(tavo_core::WebhookEvent::TimeEntryUpdated);
        auto client = a.data->client(a.entry.client_id.value_or(""));
        auto project = a.data->project(a.entry.project_id.value_or(""));
        const auto minutes = a.data->project_total_minutes(a.entry.project_id.value_or(""));
        const auto billing = a.data->entry_billing(a.entry, kNow);
        const auto month = a.data->month_totals(kNow);
        bytes += hooks ? hooks->size() : 0;
        benchmark::DoNotOptimize(client);
        benchmark::DoNotOptimize(project);
        benchmark::DoNotOptimize(minutes);
        benchmark::DoNotOptimize(billing);
        benchmark::DoNotOptimize(month);
      });
  tavo_core::log::set_min_level(tavo_core::log::Level::info);
  benchmark::DoNotOptimize(bytes);
  tavo_testing::bench_summary::add_row("webhook dispatch, 3 hooks, 50k entries",
                                       tavo_testing::bench_summary::milliseconds(state.counters["median_ms"].value / 1e3),
                                       tavo_testing::bench_summary::milliseconds(state.counters["floor_median_ms"].value / 1e3),
                                       state.counters["x_floor"].value, "ratio <= 2");
}
BENCHMARK(BM_WebhookDispatchVsStoreReads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
