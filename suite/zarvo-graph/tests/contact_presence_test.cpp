// Contact presence with a second process holding the contacts application's presence lock.

#include "zarvo_graph/contact_presence.hpp"

#include <gtest/gtest.h>

#include "suite_container.hpp"
#include "tavo_core/file_io.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/change_bus.hpp"

namespace zarvo_graph::contact_presence {
namespace {

using namespace std::chrono_literals;
using suite_search::ContactFacts;
using suite_search::SuiteSearchHit;
using testing::LockHolderProcess;
using testing::SuiteContainer;

const tavo_core::Instant kNow = *tavo_core::Instant::from_civil(2024, 5, 1, 12, 0, 0);

void write_presence(const SuiteContainer& c, const std::string& text) {
  std::filesystem::create_directories(core_store::runtime_dir(c.path()));
  ASSERT_FALSE(tavo_core::file_io::write_file(core_store::runtime_dir(c.path()) / "vux-contacts.json", text));
}

std::string file_with(const std::string& contacts, const std::string& version = "1") {
  return R"({"version":)" + version + R"(,"contacts":{)" + contacts + "}}";
}

// The contacts application "running": another process holds its presence lock.
std::unique_ptr<LockHolderProcess> vux_running(const SuiteContainer& c) {
  const auto alive = app_registry::alive_file_path(c.path(), SuiteApp::Vux);
  std::filesystem::create_directories(alive.parent_path());
  return std::make_unique<LockHolderProcess>(alive, 600s);
}

SuiteSearchHit contact_hit(const std::string& urn) {
  SuiteSearchHit hit;
  hit.kind = "contact";
  hit.app = SuiteApp::Vux;
  hit.urn = urn;
  hit.facts = ContactFacts{ContactPresence::busy, "stale", true};
  return hit;
}

TEST(ContactPresence, FileFormsAndLimits) {
  struct Case {
    std::string name;
    std::string text;
    std::size_t entries;
  };
  const std::string entry = R"("a":{"status":"busy","observedAt":"2024-05-01T12:00:00Z"})";
  std::string exact = file_with(entry);
  exact += std::string(kMaxFileBytes - exact.size(), ' ');
  const Case cases[] = {
      {"plain", file_with(entry), 1},
      {"exactly the limit", exact, 1},
      {"one byte more", exact + " ", 0},
      {"version 2", file_with(entry, "2"), 0},
      {"version 1.0", file_with(entry, "1.0"), 0},
      {"version -1", file_with(entry, "-1"), 0},
      {"no version", R"({"contacts":{)" + entry + "}}", 0},
      {"trailing text", file_with(entry) + " x", 0},
      {"trailing white space", file_with(entry) + " \n\t\r", 1},
      {"repeated top-level key", R"({"version":1,"version":1,"contacts":{)" + entry + "}}", 0},
      {"contacts not an object", R"({"version":1,"contacts":[]})", 0},
      {"array form", R"([{)" + entry + "},1]", 1},
      {"array without version", R"([{)" + entry + "}]", 0},
      {"capital status beside a good one",
       file_with(R"("a":{"status":"Busy","observedAt":"x"},"b":{"status":"away","observedAt":"x"})"), 1},
      {"entry as array and status as object",
       file_with(R"("a":["dnd","x"],"b":{"status":{"available":null},"observedAt":"x","extra":1})"), 2},
      {"missing observedAt", file_with(R"("a":{"status":"dnd"})"), 0},
      {"ids that lower-case alike", file_with(R"("A":["dnd","x"],"a":["away","y"])"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteContainer container;
    write_presence(container, c.text);
    EXPECT_EQ(read_statuses(container.path()).size(), c.entries);
  }
  SuiteContainer container;
  EXPECT_TRUE(read_statuses(container.path()).empty());
  write_presence(container, file_with(R"("A":["dnd","x"],"a":["away","y"])"));
  EXPECT_EQ(read_statuses(container.path()).at("a"), (ContactStatusEntry{ContactPresence::away, "y"}));
}

TEST(ContactPresence, NotRunningShowsNoPresence) {
  SuiteContainer c;
  write_presence(c, file_with(R"("c1":["busy","2024-05-01T12:00:00Z"])"));
  std::vector<SuiteSearchHit> hits = {contact_hit("zarvo:vux/contact/c1")};
  annotate_hits(c.path(), hits, kNow);
  EXPECT_EQ(std::get<ContactFacts>(hits[0].facts), (ContactFacts{std::nullopt, std::nullopt, false}));
}

TEST(ContactPresence, FreshEntriesOfARunningApplication) {
  SuiteContainer c;
  const auto holder = vux_running(c);
  ASSERT_TRUE(holder->holds());
  std::vector<SuiteSearchHit> missing = {contact_hit("zarvo:vux/contact/c1")};
  annotate_hits(c.path(), missing, kNow);
  EXPECT_EQ(std::get<ContactFacts>(missing[0].facts), (ContactFacts{std::nullopt, std::nullopt, true}));

  write_presence(c, file_with(R"("C1":["busy","2024-05-01T11:55:00Z"],)"
                              R"("c2":["away","2024-05-01T11:54:59.5Z"],)"
                              R"("c3":["dnd","2024-05-01T14:01:00+02:00"],)"
                              R"("c4":["dnd","2024-05-01T12:01:01Z"],)"
                              R"("c5":["available","2024-05-01T12:00:00"])"));
  std::vector<SuiteSearchHit> hits;
  for (const char* id : {"c1", "c2", "c3", "c4", "c5"}) hits.push_back(contact_hit(std::string("zarvo:vux/contact/") + id));
  SuiteSearchHit meeting;
  meeting.kind = "meeting";
  meeting.facts = suite_search::MeetingFacts{};
  hits.push_back(meeting);
  annotate_hits(c.path(), hits, kNow);
  EXPECT_EQ(std::get<ContactFacts>(hits[0].facts),
            (ContactFacts{ContactPresence::busy, "2024-05-01T11:55:00Z", true}));  // exactly 300 s old
  EXPECT_EQ(std::get<ContactFacts>(hits[1].facts).status, std::nullopt);  // 300.5 s
  EXPECT_EQ(std::get<ContactFacts>(hits[2].facts).status, ContactPresence::dnd);  // 60 s ahead
  EXPECT_EQ(std::get<ContactFacts>(hits[3].facts).status, std::nullopt);  // 61 s ahead
  EXPECT_EQ(std::get<ContactFacts>(hits[4].facts), (ContactFacts{std::nullopt, std::nullopt, true}));  // no offset
  EXPECT_EQ(hits[5].facts, suite_search::SuiteSearchFacts(suite_search::MeetingFacts{}));
}

TEST(ContactPresence, RefreshQueuesOneRunAndAnnouncesIt) {
  SuiteContainer c;
  c.core("SELECT 1;");
  EXPECT_EQ(request_refresh(c.path()).value_or(true), false);  // not running
  const auto holder = vux_running(c);
  ASSERT_TRUE(holder->holds());
  EXPECT_EQ(request_refresh(c.path()).value_or(true), false);  // not registered
  c.core("INSERT INTO action_registry VALUES ('vux.refreshContactStatus', 'vux', 'Refresh', '{}', '{}', 0);");
  const change_bus::ChangeBus bus(c.path());
  const auto before = bus.read_counter();
  auto first = request_refresh(c.path());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(*first);
  const auto after_first = bus.read_counter();
  EXPECT_NE(after_first, before);
  auto second = request_refresh(c.path());
  ASSERT_TRUE(second);
  EXPECT_TRUE(*second);
  EXPECT_EQ(bus.read_counter(), after_first);
  auto core = db::open(core_store::core_db_path(c.path()), db::core_migrations());
  ASSERT_TRUE(core);
  EXPECT_EQ(*core->query_text("SELECT group_concat(state || ':' || paramsJSON) FROM action_queue"), "pending-app:{}");
}

}  // namespace
}  // namespace zarvo_graph::contact_presence
