#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_storage/backup/coredata.hpp"
#include "tavo_storage/backup/macos/column_readers.hpp"
#include "tavo_storage/backup/macos/import_report.hpp"
#include "tavo_storage/name_order.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
namespace macos = backup::macos;
namespace coredata = backup::coredata;

// The test store, built by the sqlite3 tool from the SQL text in the test data.
class CoreDataStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command = "sqlite3 '" + path().string() + "' < '" TAVO_TEST_DATA_DIR "/coredata_store.sql'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  fs::path path() const { return dir_.path() / "macos.sqlite"; }

  struct ClientRow {
    std::optional<std::string> color, id, name, rounding;
    std::optional<double> rate;
    std::optional<tavo_core::Instant> created, updated;
  };
  std::vector<ClientRow> clients(macos::LossyCounts& lossy) {
    auto store = macos::open_core_data_store(path());
    EXPECT_TRUE(store) << (store ? "" : store.error().message());
    std::vector<ClientRow> rows;
    if (!store) return rows;
    auto read = macos::for_each_entity_row(*store, "Client", lossy, [&](macos::ReadingContext& c) -> StoreStatus {
      rows.push_back(ClientRow{macos::read_text_column(c, "ZCOLOR"), macos::read_text_column(c, "ZID"),
                               macos::read_text_column(c, "ZNAME"), macos::read_text_column(c, "ZROUNDINGMODE"),
                               macos::read_real_column(c, "ZHOURLYRATE"), macos::core_data_date(c, "ZCREATEDAT"),
                               macos::core_data_date(c, "ZUPDATEDAT")});
      EXPECT_EQ(macos::read_text_column(c, "ZMISSING"), std::nullopt);
      return tavo_core::ok;
    });
    EXPECT_TRUE(read);
    return rows;
  }
  tavo_testing::TempDir dir_;
};

std::int64_t lost(const macos::LossyCounts& lossy, const std::string& table, const std::string& column) {
  auto it = lossy.find({table, column});
  return it == lossy.end() ? 0 : it->second;
}

TEST_F(CoreDataStore, ReadersTakeOverWhatFitsAndCountTheRest) {
  macos::LossyCounts lossy;
  const auto rows = clients(lossy);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].created, tavo_core::Instant::from_civil(2001, 1, 1, 0, 0, 0));
  EXPECT_EQ(rows[0].updated, tavo_core::Instant::from_civil(2001, 1, 1, 0, 0, 1, 500'000'000));
  EXPECT_EQ(rows[0].rate, 120.0);  // an INTEGER converts
  EXPECT_EQ(rows[0].name, "Acme");
  EXPECT_EQ(rows[1].created, std::nullopt);   // before 0000-12-30
  EXPECT_EQ(rows[1].color, std::nullopt);     // a BLOB is no text
  EXPECT_EQ(rows[1].name, std::nullopt);      // not UTF-8
  EXPECT_EQ(rows[1].rate, std::nullopt);      // text is no number
  EXPECT_EQ(rows[2].created, tavo_core::Instant::from_civil(9999, 12, 31, 23, 59, 59));
  EXPECT_EQ(rows[2].color, std::nullopt);     // NULL is not counted
  EXPECT_EQ(rows[2].updated, std::nullopt);   // a BLOB is no date

  EXPECT_EQ(lost(lossy, "ZCLIENT", "ZCREATEDAT"), 1);
  EXPECT_EQ(lost(lossy, "ZCLIENT", "ZCOLOR"), 1);
  EXPECT_EQ(lost(lossy, "ZCLIENT", "ZNAME"), 1);
  EXPECT_EQ(lost(lossy, "ZCLIENT", "ZHOURLYRATE"), 2);
  EXPECT_EQ(lost(lossy, "ZCLIENT", "ZUPDATEDAT"), 1);
  EXPECT_EQ(lost(lossy, "ZCLIENT", "ZMISSING"), 0);
  // The rounding mode's texts are read as text; telling "sideways" apart is the import's job.
  EXPECT_EQ(rows[1].rounding, "sideways");
}

TEST_F(CoreDataStore, WholeNumbersAndMilliseconds) {
  macos::LossyCounts lossy;
  auto store = macos::open_core_data_store(path());
  ASSERT_TRUE(store);
  std::vector<std::optional<std::int32_t>> durations;
  std::vector<std::optional<tavo_core::Instant>> starts;
  ASSERT_TRUE(macos::for_each_entity_row(*store, "TimeEntry", lossy, [&](macos::ReadingContext& c) -> StoreStatus {
    durations.push_back(macos::read_i32_column(c, "ZDURATION"));
    starts.push_back(macos::core_data_date(c, "ZSTARTTIME"));
    return tavo_core::ok;
  }));
  EXPECT_EQ(durations, (std::vector<std::optional<std::int32_t>>{2147483647, -2147483648}));
  EXPECT_EQ(lost(lossy, "ZTIMEENTRY", "ZDURATION"), 2);
  // Halves of a millisecond round away from zero.
  EXPECT_EQ(starts[0], tavo_core::Instant::from_unix_millis(macos::kCoreDataEpochMillis + 1));
  EXPECT_EQ(starts[1], tavo_core::Instant::from_unix_millis(macos::kCoreDataEpochMillis - 1));

  std::size_t unknown_rows = 0;
  ASSERT_TRUE(macos::for_each_entity_row(*store, "Invoice", lossy, [&](macos::ReadingContext&) -> StoreStatus {
    ++unknown_rows;
    return tavo_core::ok;
  }));
  ASSERT_TRUE(macos::for_each_entity_row(*store, "ActivitySample", lossy, [&](macos::ReadingContext&) -> StoreStatus {
    ++unknown_rows;
    return tavo_core::ok;
  }));
  EXPECT_EQ(unknown_rows, 0u);
}

TEST_F(CoreDataStore, AFileThatIsNoCoreDataStoreIsRefused) {
  const auto bytes = tavo_core::file_io::read_file(path());
  ASSERT_TRUE(bytes);
  struct Case {
    const char* name;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"truncated header", bytes->substr(0, 100)},
      {"plain text", "This is a note, not a database.\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_.path() / "not-a-store";
    ASSERT_TRUE(tavo_core::file_io::write_atomically(file, c.content));
    auto opened = macos::open_core_data_store(file);
    ASSERT_FALSE(opened) << c.name;
    ASSERT_NE(opened.error().backup(), nullptr) << c.name;
    EXPECT_EQ(opened.error().backup()->kind, BackupError::Kind::UnsupportedPayload) << c.name;
  }
  // Cut inside the table pages: the schema still reads, the rows fail as an error, not a crash.
  const fs::path cut = dir_.path() / "cut.sqlite";
  ASSERT_TRUE(tavo_core::file_io::write_atomically(cut, bytes->substr(0, bytes->size() / 2)));
  auto opened = macos::open_core_data_store(cut);
  if (opened) {
    macos::LossyCounts lossy;
    for (const auto& e : coredata::KNOWN_ENTITIES) {
      (void)macos::for_each_entity_row(*opened, e.entity, lossy, [](macos::ReadingContext& c) -> StoreStatus {
        (void)macos::read_text_column(c, "ZNAME");
        return tavo_core::ok;
      });
    }
  }
  // A plain SQLite file without Core Data's tables is no such store either.
  const fs::path other = dir_.path() / "other.sqlite";
  ASSERT_EQ(std::system(("sqlite3 '" + other.string() + "' 'CREATE TABLE t (x)'").c_str()), 0);
  EXPECT_FALSE(macos::open_core_data_store(other));
  // Read-only: the store file is never written.
  EXPECT_FALSE(fs::exists(dir_.path() / "macos.sqlite-wal"));
}

TEST(ClaimUniqueId, KeepsFirstComersAndReplacesTheRest) {
  std::set<std::string> used;
  const auto first = macos::claim_unique_id(used, "client", std::string("ABC-1"));
  EXPECT_EQ(first.id, "ABC-1");
  EXPECT_FALSE(first.reassignment);
  const auto second = macos::claim_unique_id(used, "client", std::string("abc-1"));
  ASSERT_TRUE(second.reassignment);
  EXPECT_EQ(second.id.size(), 36u);
  EXPECT_EQ(second.reassignment->own_id, "abc-1");
  EXPECT_TRUE(second.reassignment->taken);
  EXPECT_EQ(second.reassignment->table_tag, "client");
  const auto empty = macos::claim_unique_id(used, "entry", std::string());
  ASSERT_TRUE(empty.reassignment);
  EXPECT_FALSE(empty.reassignment->taken);
  EXPECT_EQ(empty.reassignment->own_id, std::nullopt);
  EXPECT_EQ(used.size(), 3u);
}

TEST(ImportReport, FindingsAndMismatchTexts) {
  macos::MacosImportReport report;
  EXPECT_FALSE(report.needs_attention());
  report.summary_check = std::vector<macos::CountCheck>{{"clients", 3, 3}};
  EXPECT_FALSE(report.needs_attention());
  report.summary_check->push_back({"projects", 5, 4});
  EXPECT_TRUE(report.needs_attention());
  macos::MacosImportReport lossy;
  lossy.lossy_values.push_back({"ZCLIENT", "ZNAME", 1});
  EXPECT_TRUE(lossy.needs_attention());

  EXPECT_EQ(backup::join_with_comma({{"clients", 3, 3}, {"projects", 5, 4}, {"entries", 10, 12}}),
            "projects 5 \u2260 4, entries 10 \u2260 12");
  EXPECT_EQ(backup::join_with_comma({{"clients", 3, 3}}), "");
  EXPECT_EQ(backup::join_with_comma({}), "");
  EXPECT_EQ(backup::join_with_comma({{"clients", 0, 1}}), "clients 0 \u2260 1");
}

TEST(ImportReport, AttentionAndTheLogForm) {
  macos::MacosImportReport quiet;
  quiet.running_entries = 2;
  quiet.open_deliveries = 1;
  quiet.claimed_model = coredata::CoreDataModel::V3;
  quiet.detected_model = coredata::CoreDataModel::V4;
  quiet.legacy_webhook_secrets = {{"w1", "s3cr3t-one"}, {"w2", "s3cr3t-two"}};
  EXPECT_FALSE(quiet.needs_attention());
  const std::string form = quiet.log_form();
  EXPECT_NE(form.find("legacy_webhook_secrets: <2 redacted>"), std::string::npos) << form;
  EXPECT_NE(form.find("claimed_model: V3, detected_model: V4"), std::string::npos) << form;
  EXPECT_NE(form.find("summary_check: None"), std::string::npos) << form;
  for (const char* secret : {"s3cr3t", "w1", "w2"}) EXPECT_EQ(form.find(secret), std::string::npos) << secret;

  struct Case {
    const char* name;
    void (*change)(macos::MacosImportReport&);
  };
  const Case cases[] = {
      {"a reassigned client",
       [](macos::MacosImportReport& r) {
         r.reassigned.clients = 1;
         r.reassigned_ids = r.reassigned.total();
       }},
      {"a dangling reference", [](macos::MacosImportReport& r) { r.dangling_refs.push_back({"p1", "project", "client", 99}); }},
      {"an empty unknown table", [](macos::MacosImportReport& r) { r.unknown_tables.push_back({"ZEXTRA", 0}); }},
      {"an unknown entity", [](macos::MacosImportReport& r) { r.unknown_entities.push_back("Invoice"); }},
      {"a missing column", [](macos::MacosImportReport& r) { r.missing_columns.push_back("ZTIMEENTRY.ZNOTES"); }},
      {"a count that does not match",
       [](macos::MacosImportReport& r) {
         r.summary_check = std::vector<macos::CountCheck>{{"clients", 10, 10}, {"projects", 5, 5}, {"entries", 120, 118}};
       }},
  };
  for (const auto& c : cases) {
    macos::MacosImportReport report = quiet;
    c.change(report);
    EXPECT_TRUE(report.needs_attention()) << c.name;
  }
  macos::MacosImportReport counted = quiet;
  counted.summary_check = std::vector<macos::CountCheck>{{"clients", 10, 10}, {"projects", 5, 5}, {"entries", 120, 118}};
  counted.dangling_refs = {{"p1", "project", "client", 99}, {"e1", "timeEntry", "project", 7}};
  counted.reassigned.clients = 1;
  counted.reassigned_ids = 1;
  const std::string counted_form = counted.log_form();
  EXPECT_NE(counted_form.find("summary_check: Some(\"entries 120 \u2260 118\")"), std::string::npos) << counted_form;
  EXPECT_NE(counted_form.find("dangling_refs: 2,"), std::string::npos) << counted_form;
  EXPECT_NE(counted_form.find("reassigned_ids: 1, reassigned: ReassignedCounts { clients: 1, projects: 0"),
            std::string::npos)
      << counted_form;
  EXPECT_TRUE(counted_form.starts_with("MacosImportReport { clients: 0, projects: 0, entries: 0, webhooks: 0,"));

  const auto taken = counted.take_legacy_webhook_secrets();
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_TRUE(counted.legacy_webhook_secrets.empty());
  EXPECT_NE(counted.log_form().find("<0 redacted>"), std::string::npos);
}

TEST(ImportReport, LossyValuesAreOrderedByTableThenColumn) {
  macos::LossyCounts tally;
  tally[{"ZPROJECT", "ZBUDGETTYPE"}] = 2;
  tally[{"ZCLIENT", "ZROUNDINGMODE"}] = 1;
  tally[{"ZCLIENT", "ZCOLOR"}] = 0;
  EXPECT_EQ(macos::lossy_columns(tally),
            (std::vector<macos::LossyColumn>{{"ZCLIENT", "ZROUNDINGMODE", 1}, {"ZPROJECT", "ZBUDGETTYPE", 2}}));
}

TEST(ProbeHelpers, ExactNames) {
  EXPECT_FALSE(coredata::has_z_name_column(std::vector<std::string>{}));
  EXPECT_TRUE(coredata::has_z_name_column(std::vector<std::string>{"Z_ENT", "Z_NAME"}));
  EXPECT_FALSE(coredata::has_z_name_column(std::vector<std::string>{"z_name"}));
  EXPECT_FALSE(coredata::has_z_name_column(std::vector<std::string>{"Z_NAME "}));
  for (const char* name : {"TimeEntry", "ActivitySample"}) EXPECT_TRUE(coredata::is_known_entity(name)) << name;
  for (const char* name : {"timeentry", "Timeentry", "Invoice", ""}) EXPECT_FALSE(coredata::is_known_entity(name)) << name;
  EXPECT_EQ(coredata::tables_not_found(coredata::FIRST_MODEL_TABLES, std::vector<std::string>{}),
            (std::vector<std::string>{"ZCLIENT", "ZPROJECT", "ZTIMEENTRY"}));
  EXPECT_EQ(coredata::tables_not_found(coredata::FIRST_MODEL_TABLES,
                                       std::vector<std::string>{"ZPROJECT", "Z_PRIMARYKEY", "zclient"}),
            (std::vector<std::string>{"ZCLIENT", "ZTIMEENTRY"}));
  EXPECT_TRUE(coredata::tables_not_found(coredata::FIRST_MODEL_TABLES,
                                         std::vector<std::string>{"ZCLIENT", "ZPROJECT", "ZTIMEENTRY"})
                  .empty());
}

TEST(NameOrder, LowerCasedBytes) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const std::vector<Case> cases = {
      {"alpha", "Beta", true},  {"Beta", "alpha", false}, {"\xC3\x84pfel", "apfel", false},
      {"abc", "ABC", false},    {"ABC", "abc", false},    {"ab", "abc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(name_less_ignoring_case(c.a, c.b), c.less) << c.a << " < " << c.b;
  // ΟΔΟΣ ends in the final sigma; a capital sigma before a letter becomes the medial one.
  EXPECT_FALSE(name_less_ignoring_case("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"));
  EXPECT_FALSE(name_less_ignoring_case("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"));
  EXPECT_FALSE(name_less_ignoring_case("\xCE\xA3\xCE\xB1", "\xCF\x83\xCE\xB1"));
  EXPECT_FALSE(name_less_ignoring_case("\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\xB1"));
}

}  // namespace
}  // namespace tavo_storage
