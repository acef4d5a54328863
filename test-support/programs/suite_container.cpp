// tavo-testing-suite-container: writes a suite container as the sibling applications leave it,
// for the real program's tests: the core database and the search databases of the meetings, the
// invoicing and the contacts application, with a time entry an earlier run of Tavo published, made by the
// suite store's own migrations and filled through its own writers. The nodes it writes are
// printed as JSON ({"meeting", "invoice", "contact", "ownEntry": urn}). With --ranvo, the
// invoicing application is also installed there and stopped: registered with that executable,
// its presence let go again, offering "ranvo.createInvoice" for a client of the suite ("Acme GmbH").
//   tavo-testing-suite-container <container> [--ranvo <executable>]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/catalog/node_write.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/projection.hpp"

namespace {

namespace zg = zarvo_graph;
using namespace std::chrono_literals;

constexpr std::string_view kMeeting = "zarvo:pelu/meeting/6F9619FF-8B86-4011-B42D-00C04FC964FF";
constexpr std::string_view kContact = "zarvo:vux/contact/c-anna";
constexpr std::string_view kInvoice = "zarvo:ranvo/invoice/inv-2026-17";
constexpr std::string_view kOwnEntry = "zarvo:tavo/timeentry/e-budget";

void check(const zg::GraphStatus& status, std::string_view what) {
  if (status) return;
  std::fprintf(stderr, "tavo-testing-suite-container: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               status.error().message().c_str());
  std::exit(1);
}

zg::NodeRecord node(std::string_view urn, const std::string& title, std::string props) {
  const auto written = *tavo_core::Instant::from_civil(2026, 12, 1, 8, 0, 0);
  return zg::NodeRecord::new_node(*zg::SuiteUrn::parse(urn), title, written)
      .with_timestamp(*tavo_core::Instant::from_civil(2026, 12, 1, 9, 0, 0))
      .with_props_json(std::move(props));
}

void publish(const std::filesystem::path& container, zg::SuiteApp app, const std::vector<zg::NodeRecord>& nodes) {
  auto store = zg::projection::ProjectionStore::open(container, app);
  if (!store) check(tavo_core::err(store.error()), "search database");
  const auto lock = zg::migration_lock::MigrationLock::for_store(container, "catalog");
  check(zg::catalog::upsert_nodes_locked(lock, 10s, *store, nodes), "nodes");
}

// The invoicing application as a user has it installed but not running: its registration
// names the executable, and the presence it took ends with this program.
void install_ranvo(zg::core_store::CoreStore& core, const std::filesystem::path& executable) {
  const auto registered = *tavo_core::Instant::from_civil(2026, 12, 1, 8, 0, 0);
  check(core.upsert_organization(10s, {"org-acme", "Acme GmbH", {}, {}, {}, {}, registered, registered}), "client");
  check(core.register_actions(
            10s, {{"ranvo.createInvoice", "Create invoice",
                   R"({"type":"object","properties":{"clientName":{"type":"string","description":"the client's name"}},"required":["clientName"]})",
                   R"({"safe":true,"title":{"de":"Rechnung erstellen","en":"Create invoice"}})", registered,
                   zg::SuiteApp::Ranvo}}),
        "invoicing actions");
  auto presence = zg::app_registry::AppRegistry(core.container()).register_app(zg::SuiteApp::Ranvo, executable, "1.0");
  if (!presence) check(tavo_core::err(presence.error()), "invoicing application");
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_ranvo = argc == 4 && std::string_view(argv[2]) == "--ranvo";
  if (argc != 2 && !with_ranvo) {
    std::fputs("usage: tavo-testing-suite-container <container> [--ranvo <executable>]\n", stderr);
    return 2;
  }
  const std::filesystem::path container = argv[1];
  std::error_code made;
  std::filesystem::create_directories(container, made);
  if (made) {
    std::fprintf(stderr, "tavo-testing-suite-container: %s\n", made.message().c_str());
    return 1;
  }
  auto core = zg::core_store::CoreStore::open(container);
  if (!core) check(tavo_core::err(core.error()), "core database");
  // What the contacts application offers on a contact.
  const auto registered = *tavo_core::Instant::from_civil(2026, 12, 1, 8, 0, 0);
  check(core->register_actions(10s, {{"vux.knockContact", "Knock", R"({"type":"object"})",
                                      R"({"safe":true,"title":{"de":"Anklopfen","en":"Knock"}})", registered,
                                      zg::SuiteApp::Vux},
                                     {"vux.openContactChat", "Open chat", R"({"type":"object"})",
                                      R"({"safe":true,"title":{"de":"Chat öffnen","en":"Open chat"}})", registered,
                                      zg::SuiteApp::Vux}}),
        "actions");
  if (with_ranvo) install_ranvo(*core, std::filesystem::absolute(argv[3]));
  publish(container, zg::SuiteApp::Pelu,
          {node(kMeeting, "Budget review Q4",
                R"({"attendees":["Anna Berger","Ben Ott"],"start":"2026-12-01T09:00:00Z","durationSeconds":3600})")});
  publish(container, zg::SuiteApp::Ranvo,
          {node(kInvoice, "Budget tool licence",
                R"({"number":"2026-17","state":"sent","grossCents":119000,"currencyCode":"EUR","issueDate":"2026-12-02"})")});
  publish(container, zg::SuiteApp::Vux, {node(kContact, "Anna Berger", R"({"emails":["anna@example.com"]})")});
  // What an earlier run of Tavo published, which its own palette lists from its own store.
  publish(container, zg::SuiteApp::Tavo, {node(kOwnEntry, "Budget planning", R"({"billable":true})")});
  // As the suite store keeps them, which may differ in case from what was written.
  const auto meeting = zg::SuiteUrn::parse(kMeeting)->to_string();
  const auto contact = zg::SuiteUrn::parse(kContact)->to_string();
  const auto invoice = zg::SuiteUrn::parse(kInvoice)->to_string();
  const auto own = zg::SuiteUrn::parse(kOwnEntry)->to_string();
  std::printf("{\"meeting\":\"%s\",\"invoice\":\"%s\",\"contact\":\"%s\",\"ownEntry\":\"%s\"}\n", meeting.c_str(),
              invoice.c_str(), contact.c_str(), own.c_str());
  return 0;
}
