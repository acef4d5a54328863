// The snapshot built over the kept parts of earlier builds (the unassigned list and its text,
// brought up to date from the writes heard, and the clients and projects) is, byte for byte, the text of a first build over
// empty caches, after every kind of write: a kept part that went stale shows as a difference.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "snapshot/store_sources.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_storage/write_inputs.hpp"

namespace tavo_app::snapshot {
namespace {

using tavo_core::Instant;
using testing::StoreSources;

tavo_storage::ClientInput client_named(std::string name) {
  tavo_storage::ClientInput client;
  client.name = std::move(name);
  client.color = "#336699";
  return client;
}

tavo_storage::ProjectInput project_named(std::string name) {
  tavo_storage::ProjectInput project;
  project.client_id = "c1";
  project.name = std::move(name);
  return project;
}

class KeptSnapshotParts : public ::testing::Test {
 protected:
  void SetUp() override {
    src.now = *Instant::from_civil(2026, 3, 4, 16, 0, 0);
    src.visible = true;
    src.exec(
        "INSERT INTO client (id, name, is_active) VALUES ('c1', 'Acme', 1);"
        "INSERT INTO project (id, client_id, name, is_active) VALUES ('p1', 'c1', 'Site', 1);");
    for (int i = 0; i < 4; ++i) {
      src.exec(fmt::format(
          "INSERT INTO time_entry (id, client_id, entry_description, start_time, end_time, duration, is_running, is_manual)"
          " VALUES ('u{0}', 'c1', 'call {0}', '{1}', '{2}', 30, 0, 1)",
          i, StoreSources::ts(at(-3600 * (i + 1))), StoreSources::ts(at(-3600 * (i + 1) + 1800))));
    }
  }

  Instant at(std::int64_t seconds_from_now) const { return *src.now.plus_seconds(seconds_from_now); }

  // The text of the build over the kept parts, and that of a first build over empty caches
  // written whole by the one writer, with nothing spliced in.
  std::pair<std::string, std::string> kept_and_fresh() {
    ++revision;
    const std::string kept = ipc::snapshot_text(build_snapshot(src, revision, revision));
    src.uncached = true;
    auto fresh = build_snapshot(src, revision, revision);
    src.uncached = false;
    fresh.unassigned_text.reset();
    return {kept, ipc::snapshot_text(fresh)};
  }

  StoreSources src;
  std::uint64_t revision = 0;
};

TEST_F(KeptSnapshotParts, TheTextEqualsAFreshBuildsAfterEveryKindOfWrite) {
  const tavo_storage::Store& store = src.store();
  std::string timer_id;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"no write", [] {}},
      {"a timer started",
       [&] {
         auto started = store.start_timer("p1", "timer", src.now, true, src.now);
         ASSERT_TRUE(started);
         timer_id = started->entry.entry.id;
       }},
      {"a minute on", [&] { src.now = at(60); }},
      {"the timer stopped", [&] { ASSERT_TRUE(store.end_entry(timer_id, src.now, src.now)); }},
      {"the stopped entry edited",
       [&] {
         tavo_storage::EntryUpdate update;
         update.client_id = "c1";
         update.project_id = "p1";
         update.description = "timer, edited";
         update.start_time = at(-1800);
         update.end_time = src.now;
         ASSERT_TRUE(store.update_entry(timer_id, update, false, src.now));
       }},
      {"an entry without a project added",
       [&] { ASSERT_TRUE(store.upsert_entry("n1", "stand-up", at(-900), at(-600), src.now)); }},
      {"an entry without a project edited",
       [&] { ASSERT_TRUE(store.upsert_entry("n1", "stand-up, longer", at(-1200), at(-600), src.now)); }},
      {"an entry assigned", [&] { ASSERT_TRUE(store.assign_entry("u1", "p1", src.now)); }},
      {"an entry ignored", [&] { ASSERT_TRUE(store.set_entry_ignored("u2", true, src.now)); }},
      {"a client renamed", [&] { ASSERT_TRUE(store.update_client("c1", client_named("Acme Ltd"), src.now)); }},
      {"a project added", [&] { ASSERT_TRUE(store.create_project("c1", project_named("Shop"), src.now)); }},
      {"a description changed on the store's connection, no change set",
       [&] { src.exec("UPDATE time_entry SET entry_description = 'behind the back' WHERE id = 'u3'"); }},
      {"an entry added on the store's connection, no change set",
       [&] {
         src.exec(fmt::format(
             "INSERT INTO time_entry (id, client_id, entry_description, start_time, end_time, duration, is_running, is_manual)"
             " VALUES ('quiet', 'c1', 'quiet', '{}', '{}', 10, 0, 1)",
             StoreSources::ts(at(-300)), StoreSources::ts(at(-240))));
       }},
      {"a project renamed on the store's connection, no change set",
       [&] { src.exec("UPDATE project SET name = 'Site, quietly' WHERE id = 'p1'"); }},
      {"a client renamed by another connection", [&] { src.exec_elsewhere("UPDATE client SET name = 'Acme GmbH' WHERE id = 'c1'"); }},
      {"a timer started before midnight", [&] { ASSERT_TRUE(store.start_timer("p1", "late", at(6 * 3600), true, at(6 * 3600))); }},
      {"the next day", [&] { src.now = at(9 * 3600); }},
      {"an entry deleted", [&] { ASSERT_TRUE(store.delete_entry("u0", false)); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    const auto [kept, fresh] = kept_and_fresh();
    EXPECT_EQ(kept, fresh) << name;
    const auto [again, fresh_again] = kept_and_fresh();
    EXPECT_EQ(again, fresh_again) << name << ", built again";
  }
}

}  // namespace
}  // namespace tavo_app::snapshot
