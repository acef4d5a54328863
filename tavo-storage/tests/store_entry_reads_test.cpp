#include <gtest/gtest.h>

#include <set>

#include "store_writes_support.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using testing::at;
using testing::ts;
using testing::utc;

class StoreEntryReads : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("INSERT INTO client (id, name) VALUES ('acme', 'Acme'); "
         "INSERT INTO project (id, client_id, name) VALUES ('site', 'acme', 'Site'), ('free', 'acme', 'Free')");
  }
  void add(const std::string& id, const std::optional<std::string>& project, const std::optional<Instant>& start,
           const std::optional<Instant>& end, bool running, const std::string& description = "work",
           const std::string& notes = "") {
    auto text = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("NULL"); };
    auto time = [](const std::optional<Instant>& v) { return v ? "'" + ts(*v) + "'" : std::string("NULL"); };
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, notes, start_time, end_time, "
         "is_running) VALUES ('" + id + "', " + (project ? "'acme'" : "NULL") + ", " + text(project) + ", '" +
         description + "', " + (notes.empty() ? "NULL" : "'" + notes + "'") + ", " + time(start) + ", " + time(end) +
         ", " + (running ? "1" : "0") + ")");
  }
  static std::vector<std::string> ids(const std::vector<tavo_core::TimeEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
  }
};

TEST_F(StoreEntryReads, RangesAndLists) {
  add("evening", "site", utc(2025, 3, 6, 20, 0), std::nullopt, true);  // still running
  add("open", "free", at(9, 0), std::nullopt, false);                  // no end, not running
  add("morning", "site", at(8, 0), at(8, 30), false);
  add("tomorrow", "site", utc(2025, 3, 8, 9, 0), utc(2025, 3, 8, 10, 0), false);
  add("loose", std::nullopt, at(7, 0), at(7, 30), false);
  exec("INSERT INTO ignored_entry (entry_id) VALUES ('LOOSE')");

  auto day = store().entries_of_day(at(0, 0), utc(2025, 3, 8, 0, 0), at(12, 0));
  ASSERT_TRUE(day);
  EXPECT_EQ(ids(*day), (std::vector<std::string>{"evening", "loose", "morning", "open"}));
  auto between = store().entries_between(at(8, 0), utc(2025, 3, 8, 9, 0));
  ASSERT_TRUE(between);
  EXPECT_EQ(ids(*between), (std::vector<std::string>{"morning", "open"}));
  auto since = store().project_entries("SITE", at(8, 0));
  ASSERT_TRUE(since);
  EXPECT_EQ(ids(*since), (std::vector<std::string>{"tomorrow", "morning"}));
  auto finished = store().finished_entries();
  ASSERT_TRUE(finished);
  EXPECT_EQ(ids(*finished), (std::vector<std::string>{"loose", "morning", "tomorrow"}));
  auto unassigned = store().unassigned_entries();
  ASSERT_TRUE(unassigned);
  EXPECT_TRUE(unassigned->empty());
  auto ignored = store().list_ignored_entries();
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ids(*ignored), (std::vector<std::string>{"loose"}));
  auto ignored_ids = store().ignored_entry_ids();
  ASSERT_TRUE(ignored_ids);
  EXPECT_EQ(*ignored_ids, (std::set<std::string>{"loose"}));
  auto all = store().list_entries();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->front().id, "tomorrow");
}

TEST_F(StoreEntryReads, RelinkListsEachFinishedEntryOnce) {
  add("a", "site", at(9, 0), at(10, 0), false);
  add("b", "free", at(8, 0), at(8, 30), false);
  add("r", "site", at(11, 0), std::nullopt, true);
  exec("INSERT INTO time_entry (id, client_id, project_id, end_time, is_running) VALUES ('nostart', 'acme', 'site', "
       "'" + ts(at(12, 0)) + "', 0)");
  auto relinked = store().relink_entries({"acme"}, {"site"});
  ASSERT_TRUE(relinked);
  EXPECT_EQ(ids(*relinked), (std::vector<std::string>{"b", "a", "nostart"}));
}

TEST_F(StoreEntryReads, SearchFoldsCaseAndAccents) {
  add("1", "site", at(9, 0), at(10, 0), false, "Café meeting");
  add("2", "site", at(10, 0), at(11, 0), false, "cafe\xCC\x81 notes");  // e + combining acute
  add("3", "site", at(11, 0), at(12, 0), false, "Other", "about the CAFE");
  add("4", "site", at(12, 0), at(13, 0), false, "Unrelated");
  struct Case {
    std::string query;
    std::size_t limit;
    std::vector<std::string> ids;
    bool truncated;
  };
  const Case cases[] = {
      {"  ", 10, {}, false},
      {"cafe", 3, {"3", "2", "1"}, false},
      {"CAFÉ", 2, {"3", "2"}, true},
      {"cafe", 0, {}, true},
      {"\xCC\x81", 10, {"4", "3", "2", "1"}, false},  // only a combining mark: matches everything
  };
  for (const auto& c : cases) {
    auto found = store().search_entries(c.query, c.limit);
    ASSERT_TRUE(found) << c.query;
    EXPECT_EQ(ids(found->entries), c.ids) << c.query;
    EXPECT_EQ(found->truncated, c.truncated) << c.query;
  }
}

TEST_F(StoreEntryReads, ClientOfProjectAndCheckpoint) {
  auto client = store().client_of_project("SITE");
  ASSERT_TRUE(client);
  EXPECT_EQ(*client, "acme");
  exec("INSERT INTO project (id, client_id, name) VALUES ('orphan', NULL, 'Orphan')");
  for (auto project : {"orphan", "nothing"}) {
    auto missing = store().client_of_project(project);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Client or project not found");
  }
  EXPECT_TRUE(store().checkpoint_full());
}

class CopyingSnapshotter : public DatabaseSnapshotter {
 public:
  StoreStatus snapshot_database(const Store& store, const std::filesystem::path& target) override {
    auto connection = store.lock_connection();
    auto statement = connection->prepare("VACUUM INTO ?1");
    if (!statement) return tavo_core::err(StoreError(statement.error()));
    statement->bind(1, target.string());
    if (auto done = statement->run(); !done) return tavo_core::err(StoreError(done.error()));
    return tavo_core::ok;
  }
};

class FailingSnapshotter : public DatabaseSnapshotter {
 public:
  StoreStatus snapshot_database(const Store&, const std::filesystem::path&) override {
    return tavo_core::err(StoreError::io_other("disk full"));
  }
};

TEST_F(StoreEntryReads, ResetCopiesFirstAndKeepsClientsAndProjects) {
  add("a", "site", at(9, 0), at(10, 0), false);
  add("b", "site", at(10, 0), at(11, 0), true);
  FailingSnapshotter failing;
  auto refused = store().reset_all_entries(at(12, 0), failing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 2);

  CopyingSnapshotter copying;
  auto reset = store().reset_all_entries(utc(2025, 3, 7, 9, 5, 7), copying);
  ASSERT_TRUE(reset) << reset.error().message();
  EXPECT_EQ(reset->deleted, 2u);
  EXPECT_EQ(std::set<std::string>(reset->ids.begin(), reset->ids.end()), (std::set<std::string>{"a", "b"}));
  ASSERT_TRUE(reset->copy);
  EXPECT_EQ(reset->copy->filename(), "pre-reset-20250307-090507.sqlite");
  EXPECT_TRUE(std::filesystem::exists(*reset->copy));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project"), 2);
}

}  // namespace
}  // namespace tavo_storage
