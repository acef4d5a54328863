#include "tavo_app/services/companion_import.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/remote_entries.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace tavo_app::services::companion {
namespace {

namespace fs = std::filesystem;
using zarvo_remote::desktop::StoreOutcome;

class CountingImporter final : public RemoteEntryImporter {
 public:
  void entry_imported(const tavo_storage::ImportedEntry& imported) override { seen.push_back(imported); }
  std::vector<tavo_storage::ImportedEntry> seen;
};

std::string rejection(const StoreOutcome& outcome) {
  const auto* rejected = std::get_if<StoreOutcome::Rejected>(&outcome.value);
  return rejected ? rejected->reason : std::string("<not rejected>");
}

bool stored(const StoreOutcome& outcome) { return std::holds_alternative<StoreOutcome::Stored>(outcome.value); }

class CompanionImportTest : public testing::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    load();
    now = tavo_core::Instant::now();
    n = now.unix_seconds();
  }
  fs::path stage(const std::string& json) {
    const fs::path path = dir.path() / ("staged-" + std::to_string(++staged_count));
    std::ofstream(path, std::ios::binary) << json;
    return path;
  }
  std::string entry_json(const std::string& id, std::int64_t start, std::int64_t end, const std::string& note = "Call",
                         const std::string& project = "") {
    std::string json = "{\"id\":\"" + id + "\",\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end) +
                       ",\"utcOffsetSecs\":3600,\"note\":\"" + note + "\"";
    if (!project.empty()) json += ",\"projectId\":\"" + project + "\"";
    return json + "}";
  }
  StoreOutcome import(const std::string& json, std::uint64_t plain_len = 100) {
    return import_staged_entry(store(), importer, plain_len, stage(json), now);
  }
  std::int64_t rows() { return query_int("SELECT COUNT(*) FROM time_entry WHERE id LIKE 'remote-%'"); }

  CountingImporter importer;
  tavo_core::Instant now;
  std::int64_t n = 0;
  int staged_count = 0;
  const std::string id = "8c3a5f0e-1d2b-4c6a-9e7f-0a1b2c3d4e5f";
};

TEST_F(CompanionImportTest, RefusalsCarryTheirSentenceAndWriteNothing) {
  struct Case {
    std::string json;
    std::string sentence;
  };
  const Case cases[] = {
      {"not json", "Unlesbare Zeit."},
      {entry_json(id, n - 60, n - 120), "Das Ende liegt vor dem Beginn."},
      {entry_json(id, n - 86'401 - 10, n - 10), "Die Zeit ist länger als 24 Stunden."},
      {entry_json(id, n - 600, n - 60, std::string(2001, 'x')), "Die Notiz ist zu lang."},
      {entry_json(id, n - 3600, n + 301), "Die Zeit liegt in der Zukunft. Bitte die Uhrzeit des Handys prüfen."},
      {entry_json(id, n + 100, n + 250), "Die Zeit liegt in der Zukunft. Bitte die Uhrzeit des Handys prüfen."},
  };
  for (const Case& c : cases) EXPECT_EQ(rejection(import(c.json)), c.sentence) << c.json;
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(importer.seen.empty());
}

TEST_F(CompanionImportTest, TheAnnouncedLengthAndAnUnreadableFileAreRefused) {
  EXPECT_EQ(rejection(import_staged_entry(store(), importer, 65'537, dir.path() / "missing", now)), "Unlesbare Zeit.");
  tavo_core::log::Capture capture;
  EXPECT_EQ(rejection(import_staged_entry(store(), importer, 65'536, dir.path() / "missing", now)),
            "Tavo konnte die Zeit nicht lesen. Sie bleibt auf dem Handy.");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::services::companion",
                               "zarvo remote: staged entry unreadable: "));
}

TEST_F(CompanionImportTest, TwoDeliveriesWriteOneRowAndTellTheApplicationOnce) {
  const std::string project = add_project("Site");
  add_finished(project, *tavo_core::Instant::from_unix(n - 3000), *tavo_core::Instant::from_unix(n - 1000));
  const std::string json = entry_json(id, n - 3600, n - 1800, "Call\\n\\nDetails", project);
  EXPECT_TRUE(stored(import(json)));
  EXPECT_TRUE(stored(import(json)));
  EXPECT_EQ(rows(), 1);
  ASSERT_EQ(importer.seen.size(), 1u);
  EXPECT_EQ(remote_toast_key(importer.seen[0].outcome), "remote.toast.overlap");
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE id = 'remote-" + id + "'"), "Call");
  EXPECT_EQ(query_text("SELECT notes FROM time_entry WHERE id = 'remote-" + id + "'"), "Details");
}

TEST_F(CompanionImportTest, AnEntryOfAnArchivedProjectNeedsAProject) {
  const std::string project = add_project("Old");
  exec("UPDATE project SET is_active = 0 WHERE id = '" + project + "'");
  EXPECT_TRUE(stored(import(entry_json(id, n - 600, n - 60, "", project))));
  ASSERT_EQ(importer.seen.size(), 1u);
  EXPECT_EQ(remote_toast_key(importer.seen[0].outcome), "remote.toast.needsProject");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry WHERE project_id IS NULL AND id = 'remote-" + id + "'"), 1);
}

TEST_F(CompanionImportTest, ALockedDatabaseAsksForTheTimeAgainInsteadOfRefusingIt) {
  const fs::path db = *store().path();
  auto writer = zarvo_graph::sqlite::Connection::open(db);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE"));
  tavo_core::log::Capture capture;
  const StoreOutcome held = import(entry_json(id, n - 600, n - 60));
  const auto* later = std::get_if<StoreOutcome::Later>(&held.value);
  ASSERT_TRUE(later) << rejection(held);
  EXPECT_EQ(later->code, zarvo_remote::wire::LaterCode::not_ready);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_app::services::companion",
                               "zarvo remote: time entry not stored: "));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::services::companion",
                               "zarvo remote: entry not stored yet: Tavo konnte die Zeit nicht speichern."));
  ASSERT_TRUE(writer->exec("ROLLBACK"));
  EXPECT_TRUE(stored(import(entry_json(id, n - 600, n - 60))));
  EXPECT_EQ(rows(), 1);
}

TEST_F(CompanionImportTest, TheApplicationSendsOneWebhookAndOneNoticePerEntry) {
  auto application = orchestrator::remote_entry_importer(state);
  const std::string json = entry_json(id, n - 600, n - 60);
  for (int delivery = 0; delivery < 2; ++delivery) {
    EXPECT_TRUE(stored(import_staged_entry(store(), *application, 100, stage(json), now)));
  }
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(webhooks->names().size(), 1u);
  EXPECT_EQ(alerts->toasts, std::vector<std::string>{"remote.toast.needsProject"});
}

TEST(RemoteEntrySpan, IsTheLocalDayAndTimesWithAnEnDash) {
  const char* saved = std::getenv("TZ");
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  tavo_core::TimeEntry entry;
  entry.start_time = tavo_core::Instant::from_unix(1'772'868'600);
  entry.end_time = tavo_core::Instant::from_unix(1'772'873'100);
  EXPECT_EQ(remote_entry_span(entry), "07.03. 08:30\u201309:45");
  entry.end_time.reset();
  EXPECT_EQ(remote_entry_span(entry), "07.03. 08:30");
  if (restore) {
    ::setenv("TZ", restore->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace tavo_app::services::companion
