// The unassigned entries served from the cache while the store's content is unchanged: after
// every kind of write the built list equals the one read and converted afresh.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "snapshot/store_sources.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/snapshot/parts.hpp"

namespace tavo_app::snapshot {
namespace {

using tavo_core::Instant;
using testing::StoreSources;

class UnassignedFastPath : public ::testing::Test {
 protected:
  void SetUp() override {
    src.now = *Instant::from_civil(2026, 3, 4, 10, 0, 0);
    src.exec(
        "INSERT INTO client (id, name, is_active) VALUES ('c1', 'Acme', 1);"
        "INSERT INTO project (id, client_id, name, is_active) VALUES ('p1', 'c1', 'Site', 1);");
    for (int i = 0; i < 5; ++i) add("u" + std::to_string(i), i);
  }

  void add(const std::string& id, int hours_ago) {
    src.exec(fmt::format(
        "INSERT INTO time_entry (id, client_id, entry_description, start_time, end_time, duration, is_running, is_manual)"
        " VALUES ('{0}', 'c1', 'call {0}', '{1}', '{2}', 30, 0, 1)",
        id, StoreSources::ts(*src.now.plus_seconds(-3600 * (hours_ago + 1))),
        StoreSources::ts(*src.now.plus_seconds(-3600 * (hours_ago + 1) + 1800))));
  }

  // The list as the builder made it before the cache: every unassigned entry read and converted.
  std::string read_afresh() {
    auto entries = src.store().unassigned_entries();
    EXPECT_TRUE(entries);
    return ipc::unassigned_entries_text(entry_views(std::move(*entries)));
  }
  // The built list's text; the text kept with it is that text, and the snapshot's text with the
  // kept text spliced in is the one written whole.
  std::string built() {
    auto snapshot = build_snapshot(src, 1, 1);
    const std::string list = ipc::unassigned_entries_text(snapshot.unassigned.items());
    EXPECT_TRUE(snapshot.unassigned_text);
    if (!snapshot.unassigned_text) return list;
    EXPECT_EQ(*snapshot.unassigned_text, list);
    const std::string spliced = ipc::snapshot_text(snapshot);
    snapshot.unassigned_text.reset();
    EXPECT_EQ(spliced, ipc::snapshot_text(snapshot));
    return list;
  }

  StoreSources src;
};

TEST_F(UnassignedFastPath, EqualsTheListReadAfreshAfterEveryKindOfWrite) {
  const std::string first = built();
  EXPECT_EQ(first, read_afresh());
  EXPECT_EQ(built(), first);  // unchanged store: the same list, from the cache
  const auto version = src.store().content_version();
  ASSERT_TRUE(version);
  EXPECT_TRUE(src.unassigned_cache().lookup(*version));

  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"a new entry", [&] { add("u9", 9); }},
      {"an entry assigned", [&] { src.exec("UPDATE time_entry SET project_id = 'p1' WHERE id = 'u1'"); }},
      {"an entry ignored", [&] { src.exec("INSERT INTO ignored_entry (entry_id) VALUES ('u2')"); }},
      {"an entry no longer ignored", [&] { src.exec("DELETE FROM ignored_entry WHERE entry_id = 'u2'"); }},
      {"a description changed", [&] { src.exec("UPDATE time_entry SET entry_description = 'x' WHERE id = 'u3'"); }},
      {"an entry deleted", [&] { src.exec("DELETE FROM time_entry WHERE id = 'u0'"); }},
      {"a write by another connection", [&] { src.exec_elsewhere("UPDATE time_entry SET duration = 45 WHERE id = 'u4'"); }},
      {"a write in a transaction rolled back",
       [&] { src.exec("BEGIN; UPDATE time_entry SET duration = 1 WHERE id = 'u4'; ROLLBACK;"); }},
  };
  for (const auto& [name, write] : writes) {
    write();
    EXPECT_EQ(built(), read_afresh()) << name;
    EXPECT_EQ(built(), read_afresh()) << name << ", served again";
  }
  EXPECT_NE(built(), first);
}

// The store's own writes reach the cache as change sets: the list is brought up to date from
// the entries they name, and stays equal to the one read afresh.
TEST_F(UnassignedFastPath, FollowsTheStoresWritesFromTheirChangedRows) {
  built();
  const tavo_storage::Store& store = src.store();
  const Instant start = *src.now.plus_seconds(-600);
  const Instant end = *src.now.plus_seconds(-300);
  const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
      {"a new entry", [&] { return store.upsert_entry("n1", "stand-up", start, end, src.now).has_value(); }},
      {"a new entry at the same start", [&] { return store.upsert_entry("n2", "same start", start, end, src.now).has_value(); }},
      {"an entry changed", [&] { return store.upsert_entry("n1", "stand-up, longer", start, src.now, src.now).has_value(); }},
      {"an entry assigned", [&] { return store.assign_entry("u1", "p1", src.now).has_value(); }},
      {"an entry ignored", [&] { return store.set_entry_ignored("u2", true, src.now).has_value(); }},
      {"an entry no longer ignored", [&] { return store.set_entry_ignored("u2", false, src.now).has_value(); }},
      {"an entry deleted", [&] { return store.delete_entry("u0", false).has_value(); }},
      {"a project deleted with its entries", [&] { return store.delete_project_and_entries("p1").has_value(); }},
  };
  for (const auto& [name, write] : writes) {
    ASSERT_TRUE(write()) << name;
    EXPECT_EQ(built(), read_afresh()) << name;
    EXPECT_EQ(built(), read_afresh()) << name << ", served again";
  }
}

// A write that leaves the list alone (an assigned entry's, a heartbeat, a timer of a project
// started and stopped) leaves the list and its written text alone too: the next snapshot shares
// the very same items and splices the same text in; a write to the list makes both anew.
TEST_F(UnassignedFastPath, KeepsTheListsTextUntilTheListChanges) {
  const auto first_snapshot = build_snapshot(src, 1, 1);
  const auto first = first_snapshot.unassigned_text;
  ASSERT_TRUE(first);
  const tavo_storage::Store& store = src.store();
  ASSERT_TRUE(store.upsert_entry("assigned", "work", *src.now.plus_seconds(-900), *src.now.plus_seconds(-600), src.now));
  ASSERT_TRUE(store.assign_entry("assigned", "p1", src.now));
  const auto assigned_snapshot = build_snapshot(src, 1, 1);
  const auto after_assigned = assigned_snapshot.unassigned_text;
  ASSERT_TRUE(after_assigned);
  EXPECT_EQ(*after_assigned, *first);
  ASSERT_TRUE(store.record_heartbeat({"assigned"}, src.now));
  const auto after_heartbeat = build_snapshot(src, 1, 1);
  EXPECT_EQ(after_heartbeat.unassigned_text, after_assigned);  // the very same text
  EXPECT_TRUE(after_heartbeat.unassigned.same_items(assigned_snapshot.unassigned));
  auto started = store.start_timer("p1", "timer", src.now, true, src.now);
  ASSERT_TRUE(started);
  ASSERT_TRUE(store.end_entry(started->entry.entry.id, src.now, src.now));
  const auto after_timer = build_snapshot(src, 1, 1);
  EXPECT_EQ(after_timer.unassigned_text, after_assigned);
  EXPECT_TRUE(after_timer.unassigned.same_items(assigned_snapshot.unassigned));

  ASSERT_TRUE(store.upsert_entry("n1", "stand-up", *src.now.plus_seconds(-600), *src.now.plus_seconds(-300), src.now));
  const auto new_snapshot = build_snapshot(src, 1, 1);
  const auto after_new = new_snapshot.unassigned_text;
  ASSERT_TRUE(after_new);
  EXPECT_NE(*after_new, *first);
  EXPECT_NE(after_new->find("stand-up"), std::string::npos);
  EXPECT_FALSE(new_snapshot.unassigned.same_items(assigned_snapshot.unassigned));
  EXPECT_EQ(*after_new, read_afresh());
}

TEST_F(UnassignedFastPath, AFailedReadIsReportedAndNotCached) {
  built();
  src.exec("ALTER TABLE ignored_entry RENAME TO ignored_gone");
  auto snapshot = build_snapshot(src, 1, 1);
  EXPECT_TRUE(snapshot.unassigned.empty());
  const auto version = src.store().content_version();
  ASSERT_TRUE(version);
  EXPECT_FALSE(src.unassigned_cache().lookup(*version));
  src.exec("ALTER TABLE ignored_gone RENAME TO ignored_entry");
  EXPECT_EQ(built(), read_afresh());
}

}  // namespace
}  // namespace tavo_app::snapshot
