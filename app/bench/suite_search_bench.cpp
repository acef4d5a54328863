// Speed of the palette's suite search, the body of suite_search: one and three words over four
// search databases of 5,000 nodes each (20,000 in all, 2,500 of them invoices and expenses),
// beside a bare FTS5 query with the same MATCH expression on each of the same files, timed in
// turns in the same run. Goal: x_floor at most 4.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bare_reader.hpp"
#include "paired_runs.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"
#include "zarvo_graph/fts_match.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_mcp/suite_palette/search.hpp"

namespace {

using zarvo_graph::SuiteApp;

constexpr int kNodesPerDatabase = 5'000;
const tavo_core::Instant kNow = *tavo_core::Instant::from_civil(2026, 3, 20, 17, 0, 0);

// Words of the titles and search texts; every node takes three of them and a number.
constexpr std::array<const char*, 24> kWords = {
    "budget",   "review",  "planning", "Müller", "Söhne",   "invoice", "website", "launch",
    "sprint",   "retro",   "design",   "print",  "catalog", "offer",   "kickoff", "support",
    "workshop", "roadmap", "hosting",  "audit",  "payroll", "travel",  "taxi",    "hotel"};

struct Kind {
  const char* type;
  int count;
  const char* props;  // fmt pattern of the node's propsJSON, given the node's number
};

struct Database {
  SuiteApp app;
  std::vector<Kind> kinds;  // counts add up to kNodesPerDatabase
};

const std::vector<Database>& databases() {
  static const std::vector<Database> all = {
      {SuiteApp::Pelu,
       {{"meeting", 2'500, R"({{"start":"2026-03-{:02}T09:00:00Z","durationSeconds":3600,"attendees":["a@x.de","b@x.de"]}})"},
        {"task", 2'000, R"({{"done":false,"assignee":"Anna {}"}})"},
        {"decision", 500, R"({{"done":true}})"}}},
      {SuiteApp::Ranvo,
       {{"invoice", 1'250, R"({{"number":"R-{}","grossCents":123456,"currencyCode":"EUR","issueDate":"2026-03-01"}})"},
        {"expense", 1'250, R"({{"vendorName":"Vendor {}","grossCents":4990,"expenseDate":"2026-03-02"}})"},
        {"offer", 2'500, R"({{"n":{}}})"}}},
      {SuiteApp::Vux,
       {{"contact", 3'000, R"({{"emails":["c{}@x.de"]}})"}, {"call", 2'000, R"({{"durationSeconds":{}}})"}}},
      {SuiteApp::Core, {{"engagement", 3'000, R"({{"n":{}}})"}, {"organization", 2'000, R"({{"n":{}}})"}}},
  };
  return all;
}

void seed(const std::filesystem::path& container, const Database& database) {
  auto db = zarvo_graph::db::open(zarvo_graph::core_store::projection_db_path(container, database.app),
                                  zarvo_graph::db::projection_migrations());
  if (!db) throw std::runtime_error("search database not made");
  auto tx = zarvo_graph::sqlite::Transaction::begin(*db);
  auto insert = db->prepare(
      "INSERT INTO nodes (urn, type, app, title, subtitle, timestamp, propsJSON, searchText, updatedAt) "
      "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, '2026-03-20 10:00:00.000')");
  if (!tx || !insert) throw std::runtime_error("search database set-up failed");
  const std::string app(database.app.id());
  unsigned pick = 7;
  auto word = [&] {
    pick = pick * 1'103'515'245u + 12'345u;
    return kWords[(pick >> 16) % kWords.size()];
  };
  int number = 0;
  for (const Kind& kind : database.kinds) {
    for (int i = 0; i < kind.count; ++i, ++number) {
      const std::string title = fmt::format("{} {} {} {}", word(), word(), word(), number);
      insert->bind(1, fmt::format("zarvo:{}/{}/n{}", app, kind.type, number))
          .bind(2, kind.type)
          .bind(3, app)
          .bind(4, title)
          .bind(5, fmt::format("2026-03-{:02}", 1 + number % 28))
          .bind(6, fmt::format(fmt::runtime(kind.props), 1 + number % 28))
          .bind(7, title + " " + word() + " " + word());
      if (!insert->run()) throw std::runtime_error("node insert failed");
      (void)insert->reset();
    }
  }
  if (!tx->commit()) throw std::runtime_error("search database commit failed");
}

struct Container {
  Container() {
    for (const auto& database : databases()) seed(dir.path(), database);
  }
  tavo_testing::TempDir dir;
};

Container& container() {
  static auto* c = new Container();
  return *c;
}

// The floor's query: what the search asks each database, without its kinds, limits per kind
// or re-ranking (the second parameter keeps the reader's form).
constexpr const char* kBareSql =
    "SELECT n.* FROM nodes_fts JOIN nodes n ON n.rowid = nodes_fts.rowid WHERE nodes_fts MATCH ?1 AND ?2 IS NOT NULL "
    "ORDER BY bm25(nodes_fts) LIMIT 200";

void BM_SuiteSearchVsBareFts(benchmark::State& state, const char* query) {
  auto& c = container();
  const auto expression = zarvo_graph::fts_match_expression(query);
  if (!expression) {
    state.SkipWithError("no expression");
    return;
  }
  std::vector<std::unique_ptr<tavo_app::bench::BareReader>> readers;
  for (const auto& database : databases())
    readers.push_back(std::make_unique<tavo_app::bench::BareReader>(
        zarvo_graph::core_store::projection_db_path(c.dir.path(), database.app).string()));
  std::size_t hits = 0;
  tavo_app::bench::run_paired(
      state,
      [&] {
        auto found = zarvo_mcp::suite_palette::search(c.dir.path(), SuiteApp::Tavo, query, kNow);
        if (!found || found->empty()) return false;
        hits = found->size();
        benchmark::DoNotOptimize(found);
        return true;
      },
      [&] {
        std::size_t bytes = 0;
        for (auto& reader : readers) bytes += reader->read(kBareSql, *expression, "x");
        benchmark::DoNotOptimize(bytes);
      });
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_SuiteSearchVsBareFts, one_word, "budg")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SuiteSearchVsBareFts, three_words, "budget review planning")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
