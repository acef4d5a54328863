// Speed of the day timeline of a busy day and of one year's report over a large history.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tavo_core/calc/activity.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/day_timeline.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/report.hpp"

namespace {

using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::Project;
using tavo_core::TimeEntry;
namespace calc = tavo_core::calc;

Instant seconds_after(Instant t, double s) { return tavo_core::add_seconds_f64(t, s); }

// 200 entries of five projects through the day, some of them in parallel, and a sample
// every 20 seconds all day long (1,440 active minutes).
struct BusyDay {
  Instant day_start = *Instant::from_civil(2024, 5, 6, 0, 0, 0);
  std::vector<TimeEntry> entries;
  std::vector<tavo_core::ActivitySample> samples;

  BusyDay() {
    for (int i = 0; i < 200; ++i) {
      TimeEntry e;
      e.id = "entry-" + std::to_string(i);
      if (i % 9 != 0) e.project_id = "project-" + std::to_string(i % 5);
      const double start = i * 420.0 + (i % 7 == 0 ? 200.0 : 0.0);
      e.start_time = seconds_after(day_start, start);
      e.end_time = seconds_after(day_start, start + (i % 4 == 0 ? 600.0 : 240.0));
      entries.push_back(std::move(e));
    }
    const char* apps[] = {"Editor", "Browser", "Terminal", "Mail"};
    for (int s = 0; s < 86400; s += 20) {
      tavo_core::ActivitySample sample;
      sample.id = s;
      sample.timestamp = seconds_after(day_start, s);
      sample.app_name = apps[(s / 600) % 4];
      sample.window_title = std::string("Window ") + std::to_string((s / 900) % 6);
      samples.push_back(std::move(sample));
    }
  }
};

void BM_DayTimelineBusyDay(benchmark::State& state) {
  const BusyDay day;
  const auto index = calc::activity_minutes(day.samples, day.day_start);
  const Instant now = seconds_after(day.day_start, 86000);
  for (auto _ : state) {
    auto timeline = calc::day_timeline::build_day_timeline(day.entries, day.day_start, now, true, &index);
    benchmark::DoNotOptimize(timeline);
  }
}
BENCHMARK(BM_DayTimelineBusyDay)->Unit(benchmark::kMicrosecond);

void BM_DayTimelineBusyDayWithIndex(benchmark::State& state) {
  const BusyDay day;
  const Instant now = seconds_after(day.day_start, 86000);
  for (auto _ : state) {
    const auto index = calc::activity_minutes(day.samples, day.day_start);
    auto timeline = calc::day_timeline::build_day_timeline(day.entries, day.day_start, now, true, &index);
    benchmark::DoNotOptimize(timeline);
  }
}
BENCHMARK(BM_DayTimelineBusyDayWithIndex)->Unit(benchmark::kMicrosecond);

// 50,000 entries over four years for 20 clients and 60 projects, two currencies, some
// invoiced; the report covers this year.
struct History {
  calc::calendar::Calendar calendar = *calc::calendar::Calendar::from_zone_name("Europe/Berlin", 2);
  Instant now = *Instant::from_civil(2024, 12, 15, 11, 0, 0);
  std::vector<Client> clients;
  std::vector<Project> projects;
  calc::report_periods::ReportInputs inputs;
  calc::report_periods::ReportQuery query;
  calc::report_periods::DateRange range;

  History() {
    for (int c = 0; c < 20; ++c) {
      Client client;
      client.id = "0f8fad5b-d9cb-469f-a165-70867728c" + std::to_string(100 + c);
      client.name = "Client " + std::to_string(c);
      client.currency_code = c % 4 == 0 ? "CHF" : "EUR";
      client.hourly_rate = 80 + c;
      client.rounding_increment_minutes = c % 3 == 0 ? 15 : 0;
      client.rounding_mode = "up";
      clients.push_back(client);
    }
    for (int p = 0; p < 60; ++p) {
      Project project;
      project.id = "7c9e6679-7425-40de-944b-e07fc1f90" + std::to_string(100 + p);
      project.client_id = clients[p % 20].id;
      project.name = "Project " + std::to_string(p);
      if (p % 10 == 0) {
        project.budget_type = p % 20 == 0 ? "hours" : "money";
        project.budget_amount = 100;
        project.budget_period = "monthly";
      }
      projects.push_back(project);
    }
    const Instant first = *Instant::from_civil(2021, 1, 1, 8, 0, 0);
    std::vector<TimeEntry> all;
    for (int i = 0; i < 50000; ++i) {
      TimeEntry e;
      e.id = "entry-" + std::to_string(i);
      const auto& project = projects[i % 60];
      e.project_id = project.id;
      e.client_id = project.client_id;
      e.start_time = seconds_after(first, i * 2520.0);  // about 35 a day across four years
      e.duration = 20 + i % 100;
      e.end_time = seconds_after(*e.start_time, *e.duration * 60.0);
      e.billable = i % 5 != 0;
      if (i % 3 == 0) {
        e.zg_invoice_ref = "INV-" + std::to_string(i / 300);
        e.frozen_earnings = 42.5;
      }
      all.push_back(std::move(e));
    }
    query.period = calc::report_periods::Period::this_year;
    range = calc::report_periods::date_range(query, calendar, now);
    for (const auto& e : all) {
      if (*e.start_time >= *range.start && *e.start_time < *range.end) inputs.entries.push_back(e);
    }
    const auto previous = calc::report_periods::previous_range(query.period, calendar, now);
    inputs.compare_entries.emplace();
    for (const auto& e : all) {
      if (*e.start_time >= *previous->start && *e.start_time < *previous->end) inputs.compare_entries->push_back(e);
    }
    for (const auto& p : projects) {
      if (!p.budget_type) continue;
      calc::report_periods::BudgetProject bp{p, {}};
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->project_id == p.id) bp.entries.push_back(*it);
      }
      inputs.budget_projects.push_back(std::move(bp));
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->billable && !it->is_running) inputs.billable_stopped_entries.push_back(*it);
    }
  }
};

void BM_ReportOneYearOf50kHistory(benchmark::State& state) {
  const History h;
  const calc::Translate translate = [](std::string_view key) { return std::string(key); };
  const calc::report::BudgetRowMaker budget_row = tavo_testing::status_budget_rows();
  for (auto _ : state) {
    const calc::earnings::EarningsContext context(h.clients, h.projects, "EUR",
                                                  {1, tavo_core::RoundingMode::nearest});
    auto data = calc::report::build_report(h.query, h.range, h.inputs, context, h.calendar, translate, budget_row, h.now);
    benchmark::DoNotOptimize(data);
  }
  state.counters["entries"] = static_cast<double>(h.inputs.entries.size());
}
BENCHMARK(BM_ReportOneYearOf50kHistory)->Unit(benchmark::kMillisecond);

}  // namespace
