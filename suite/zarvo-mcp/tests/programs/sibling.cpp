// zarvo-mcp-sibling: plays the suite's other applications for the server's tests.
//   seed <container> [--entries N] [--share app]...   writes a known suite store and exits
//   churn <container>                                  writes nodes and edges until SIGTERM
//   app <container> <app> <script>, --background       an application owning actions (sibling_app.cpp)
// Everything goes through the suite store's own writers, except the rows no application would
// write (a URN that does not parse), which plain SQL puts in.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/file_io.hpp"
#include "zarvo_graph/ai_sharing.hpp"
#include "zarvo_graph/catalog/node_write.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/projection.hpp"

namespace {

namespace zg = zarvo_graph;
using namespace std::chrono_literals;

volatile std::sig_atomic_t g_stop = 0;

void check(const zg::GraphStatus& status, std::string_view what) {
  if (status) return;
  std::fprintf(stderr, "zarvo-mcp-sibling: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               status.error().message().c_str());
  std::exit(1);
}

tavo_core::Instant at(int year, unsigned month, unsigned day, unsigned hour = 9) {
  return *tavo_core::Instant::from_civil(year, month, day, hour, 0, 0);
}

zg::NodeRecord node(const std::string& urn, const std::string& title, std::string props = "{}",
                    std::optional<std::string> subtitle = std::nullopt,
                    std::optional<tavo_core::Instant> timestamp = std::nullopt) {
  return zg::NodeRecord::new_node(*zg::SuiteUrn::parse(urn), title, at(2026, 1, 1))
      .with_subtitle(std::move(subtitle))
      .with_timestamp(timestamp)
      .with_props_json(std::move(props));
}

void write_nodes(const std::filesystem::path& container, zg::SuiteApp app, const std::vector<zg::NodeRecord>& nodes) {
  auto store = zg::projection::ProjectionStore::open(container, app);
  if (!store) check(tavo_core::err(store.error()), "projection");
  const auto lock = zg::migration_lock::MigrationLock::for_store(container, "catalog");
  check(zg::catalog::upsert_nodes_locked(lock, 10s, *store, nodes), "nodes");
}

void edge(zg::core_store::CoreStore& core, const std::string& id, const std::string& from, const std::string& to,
          zg::EdgeType type) {
  check(core.upsert_edge(10s, {id, *zg::SuiteUrn::parse(from), *zg::SuiteUrn::parse(to), type, std::nullopt,
                               zg::SuiteApp::Core, at(2026, 1, 1)}),
        "edge");
}

std::string entry_props(const std::string& engagement, const std::string& org, double minutes, int rate,
                        const std::string& invoice = "") {
  std::string props = "{\"billable\":true,\"currencyCode\":\"EUR\",\"billedMinutes\":" + std::to_string(minutes) +
                      ",\"effectiveRateCents\":" + std::to_string(rate);
  if (!engagement.empty()) props += ",\"engagementId\":\"" + engagement + "\"";
  if (!org.empty()) props += ",\"orgId\":\"" + org + "\"";
  if (!invoice.empty()) props += ",\"invoiceRef\":\"" + invoice + "\"";
  return props + "}";
}

void seed_core(zg::core_store::CoreStore& core) {
  const auto now = at(2026, 1, 1);
  check(core.upsert_organization(10s, {"o1", "Acme GmbH", {}, {}, {}, {}, now, now}), "organization");
  check(core.upsert_organization(10s, {"o2", "Beta AG", {}, {}, {}, {}, now, now}), "organization");
  struct Project {
    const char* id;
    const char* title;
    std::optional<std::string> org;
    std::optional<double> rate;
    bool archived;
  };
  const Project projects[] = {{"e85", "Website", "o1", 85.0, false},
                              {"e855", "App", "o2", 85.5, false},
                              {"ebig", "Big", std::nullopt, 1e16, false},
                              {"enone", "Archive", "o1", std::nullopt, true}};
  for (const auto& p : projects)
    check(core.upsert_engagement(10s, {p.id, p.title, p.org, {}, "EUR", p.rate, p.archived, now, now}), "engagement");
  const std::vector<zg::ActionRegistration> actions = {
      {"tavo.quickTrack", "Quick track", R"({"description":"Starts a timer by project name","type":"object"})",
       R"({"safe":true,"title":{"de":"Schnell erfassen","en":"Quick track"}})", now, zg::SuiteApp::Tavo},
      {"tavo.startTimer", "Start timer", R"({"type":"object"})", R"({})", now, zg::SuiteApp::Tavo},
      {"pelu.record", "Record", R"({"type":"object"})", R"({"safe":true,"userOnly":true})", now, zg::SuiteApp::Pelu},
      {"ranvo.report", "Report", "not json", R"({"safe":true,"readOnly":true})", now, zg::SuiteApp::Ranvo},
      {"ranvo.issueInvoice", "Issue invoice", "[1]", R"({"safe":true,"confirmsInApp":true,"title":{"en":"Issue"}})",
       now, zg::SuiteApp::Ranvo},
  };
  check(core.register_actions(10s, actions), "actions");
  edge(core, "g1", "zarvo:pelu/task/k1", "zarvo:pelu/meeting/m1", zg::EdgeType::RaisedIn);
  edge(core, "g2", "zarvo:pelu/decision/d1", "zarvo:pelu/meeting/m1", zg::EdgeType::RaisedIn);
  edge(core, "g3", "zarvo:pelu/meeting/m1", "zarvo:ranvo/offer/of1", zg::EdgeType::About);
  edge(core, "g4", "zarvo:ranvo/offer/of1", "zarvo:pelu/meeting/m1", zg::EdgeType::About);
  edge(core, "g5", "zarvo:pelu/meeting/m1", "zarvo:pelu/meeting/gone", zg::EdgeType::About);
  edge(core, "g6", "zarvo:tavo/timeentry/t90", "zarvo:ranvo/invoice/i1", zg::EdgeType::Covers);
}

void seed_projections(const std::filesystem::path& container, int entries) {
  write_nodes(container, zg::SuiteApp::Pelu,
              {node("zarvo:pelu/meeting/m1", "Kickoff Acme", R"({"attendees":["Anna"]})", "Acme", at(2026, 2, 1)),
               node("zarvo:pelu/meeting/m2", "Retro", "not json", std::nullopt, at(2026, 2, 2)),
               node("zarvo:pelu/task/k1", "Send Acme notes", R"({"done":false,"assignee":"Anna"})"),
               node("zarvo:pelu/decision/d1", "Acme uses Svelte", R"({"quote":"we go with Svelte"})")});
  std::vector<zg::NodeRecord> tavo = {
      node("zarvo:tavo/timeentry/t90", "Coding 90", entry_props("eA", "o1", 90, 10000), {}, at(2026, 3, 1)),
      node("zarvo:tavo/timeentry/t1", "Coding 1", entry_props("eB", "o1", 1, 150), {}, at(2026, 3, 2)),
      node("zarvo:tavo/timeentry/t459", "Coding 45.9", entry_props("eC", "o1", 45.9, 6000), {}, at(2026, 3, 3)),
      node("zarvo:tavo/timeentry/norate", "No rate", entry_props("e85", "o1", 30, 0), {}, at(2026, 3, 4)),
      node("zarvo:tavo/timeentry/noclient", "No client", entry_props("e85", "", 30, 100), {}, at(2026, 3, 5)),
      node("zarvo:tavo/timeentry/site", "Website work", entry_props("e85", "o2", 60, 8500), {}, at(2026, 3, 6)),
      node("zarvo:tavo/timeentry/broken", "Broken props", "not json", {}, at(2026, 3, 7)),
      node("zarvo:tavo/timeentry/words", "alpha or beta near", "{}", {}, at(2026, 3, 8)),
  };
  // The oldest entry is the only unbilled one among the many.
  for (int i = 0; i < entries; ++i) {
    const bool oldest = i == 0;
    tavo.push_back(node("zarvo:tavo/timeentry/bulk" + std::to_string(i), "Bulk " + std::to_string(i),
                        entry_props(oldest ? "eOld" : "e855", "o2", 60, 1000, oldest ? "" : "INV-" + std::to_string(i)),
                        {}, *at(2020, 1, 1).plus_seconds(int64_t(i) * 3600)));
  }
  write_nodes(container, zg::SuiteApp::Tavo, tavo);
  write_nodes(container, zg::SuiteApp::Ranvo,
              {node("zarvo:ranvo/invoice/i1", "Invoice Acme 2026", R"({"amountCents":120000})", "1.200,00 EUR",
                    at(2026, 4, 1)),
               node("zarvo:ranvo/offer/of1", "Offer Acme", R"({"amountCents":5000})", "50,00 EUR"),
               node("zarvo:ranvo/expense/x1", "Receipt train", R"({"amountCents":4200})"),
               node("zarvo:ranvo/asset/a1", "Laptop", R"({"amountCents":200000})")});
  write_nodes(container, zg::SuiteApp::Vux,
              {node("zarvo:vux/contact/c1", "Anna O'Brien"), node("zarvo:vux/call/ca1", "Call with Anna")});
  auto tavo_store = zg::projection::ProjectionStore::open(container, zg::SuiteApp::Tavo);
  if (!tavo_store) check(tavo_core::err(tavo_store.error()), "projection");
  auto connection = tavo_store->lock_connection();
  if (!connection) check(tavo_core::err(connection.error()), "projection");
  auto bad = connection->connection().exec(
      "INSERT INTO nodes (urn, type, app, title, propsJSON, searchText, updatedAt) VALUES "
      "('zarvo:nowhere/timeentry/x', 'timeentry', 'tavo', 'Unparsable Acme', '{}', 'Unparsable Acme', "
      "'2026-01-01 00:00:00.000')");
  if (!bad) check(tavo_core::err(zg::GraphError(bad.error())), "unparsable row");
}

int seed(const std::filesystem::path& container, const std::vector<std::string>& options) {
  int entries = 0;
  for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
    if (options[i] == "--entries") entries = std::stoi(options[i + 1]);
    if (options[i] == "--share") {
      const auto app = zg::SuiteApp::parse(options[i + 1]);
      if (!app) return 2;
      const auto file = zg::ai_sharing::settings_path(container, *app);
      std::filesystem::create_directories(file.parent_path());
      if (tavo_core::file_io::write_file(file, "{\"shareContent\": true}\n")) return 1;
    }
  }
  auto core = zg::core_store::CoreStore::open(container);
  if (!core) check(tavo_core::err(core.error()), "core");
  seed_core(*core);
  seed_projections(container, entries);
  std::puts("seeded");
  return 0;
}

int churn(const std::filesystem::path& container) {
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  auto core = zg::core_store::CoreStore::open(container);
  if (!core) check(tavo_core::err(core.error()), "core");
  const zg::change_bus::ChangeBus bus(container);
  std::puts("churning");
  std::fflush(stdout);
  for (long n = 0; !g_stop; ++n) {
    const std::string id = std::to_string(n % 50);
    write_nodes(container, zg::SuiteApp::Tavo,
                {node("zarvo:tavo/timeentry/churn" + id, "Churn " + id, entry_props("e85", "o1", 5, 100), {},
                      at(2026, 5, 1))});
    edge(*core, "churn" + id, "zarvo:tavo/timeentry/churn" + id, "zarvo:pelu/meeting/m1", zg::EdgeType::About);
    check(core->delete_edge(10s, *zg::SuiteUrn::parse("zarvo:tavo/timeentry/churn" + id),
                            *zg::SuiteUrn::parse("zarvo:pelu/meeting/m1"), zg::EdgeType::About),
          "delete edge");
    check(bus.post(), "post");
  }
  return 0;
}

}  // namespace

namespace zarvo_mcp_sibling {
int app_command(int argc, char** argv);
int background_start(int argc, char** argv);
}  // namespace zarvo_mcp_sibling

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--background") return zarvo_mcp_sibling::background_start(argc, argv);
  if (argc < 3) {
    std::fputs("usage: zarvo-mcp-sibling seed|churn|app <container> [options]\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  const std::filesystem::path container = argv[2];
  if (command == "seed") return seed(container, std::vector<std::string>(argv + 3, argv + argc));
  if (command == "churn") return churn(container);
  if (command == "app") return zarvo_mcp_sibling::app_command(argc, argv);
  return 2;
}
