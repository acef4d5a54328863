#include <gtest/gtest.h>

#include <string>

#include "coredata_generator.hpp"
#include "tavo_storage/backup/coredata.hpp"
#include "tavo_storage/backup/macos/column_readers.hpp"
#include "tavo_storage/backup/support.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
namespace coredata = backup::coredata;
using coredata::CoreDataModel;
using testing::GeneratedStore;

class CoreDataProbeTest : public ::testing::Test {
 protected:
  zarvo_graph::sqlite::Connection store(const GeneratedStore& spec) {
    const fs::path path = dir_.path() / ("store-" + std::to_string(++count_) + ".sqlite");
    testing::build_core_data_store(path, spec);
    auto connection = zarvo_graph::sqlite::Connection::open(path, zarvo_graph::sqlite::Connection::Mode::read_only);
    EXPECT_TRUE(connection);
    return std::move(*connection);
  }
  coredata::CoreDataProbe probe(const GeneratedStore& spec, std::optional<std::string> claimed) {
    auto connection = store(spec);
    auto probed = coredata::probe_store(connection, claimed);
    EXPECT_TRUE(probed) << (probed ? "" : probed.error().message());
    return probed ? *probed : coredata::CoreDataProbe{};
  }
  // The model check's reasons, empty when it lets the import go on.
  static std::string refusal(const coredata::CoreDataProbe& probe) {
    auto checked = backup::check_backup_model(probe);
    return checked ? std::string() : checked.error().backup()->text;
  }
  tavo_testing::TempDir dir_;
  int count_ = 0;
};

TEST_F(CoreDataProbeTest, RecognitionByTheEntriesTableOrTheMetadata) {
  struct Case {
    const char* name;
    GeneratedStore spec;
    bool recognised;
  };
  const Case cases[] = {
      {"entries without metadata", {.with_metadata = false}, true},
      {"metadata without entries", {.without_tables = {"ZTIMEENTRY"}}, true},
      {"neither", {.without_tables = {"ZTIMEENTRY"}, .with_metadata = false}, false},
  };
  for (const auto& c : cases) {
    auto connection = store(c.spec);
    auto recognised = coredata::is_core_data_store(connection);
    ASSERT_TRUE(recognised) << c.name;
    EXPECT_EQ(*recognised, c.recognised) << c.name;
  }
  const fs::path app = dir_.path() / "app.sqlite";
  ASSERT_EQ(tavo_core::child_process::run({"sqlite3", app.string(),
                                           "CREATE TABLE client (id TEXT); CREATE TABLE time_entry (id TEXT);"})
                ->exit_code,
            0);
  auto connection = zarvo_graph::sqlite::Connection::open(app, zarvo_graph::sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(connection);
  EXPECT_FALSE(*coredata::is_core_data_store(*connection));
  // The reader opens a store without Z_PRIMARYKEY too, since it is recognised by these tables.
  EXPECT_FALSE(backup::macos::open_core_data_store(app));
  const fs::path no_keys = dir_.path() / "no-keys.sqlite";
  testing::build_core_data_store(no_keys, {.extra_sql = "DROP TABLE Z_PRIMARYKEY;"});
  EXPECT_TRUE(backup::macos::open_core_data_store(no_keys));
}

TEST_F(CoreDataProbeTest, ClaimedTexts) {
  struct Case {
    const char* text;
    std::optional<CoreDataModel> model;
  };
  const Case cases[] = {
      {"", CoreDataModel::V1},           {"QuorvelLedgerSchema", CoreDataModel::V1}, {"2", CoreDataModel::V2},
      {"3", CoreDataModel::V3},          {"7", CoreDataModel::V7},                   {"1", std::nullopt},
      {"8", std::nullopt},               {"V2", std::nullopt},                       {"QuorvelLedgerSchema 2", std::nullopt},
      {"quorvelledgerschema", std::nullopt}, {" 2", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coredata::parse_claimed_model(c.text), c.model) << c.text;
    const auto probed = probe({.model = c.model.value_or(CoreDataModel::V1)}, std::string(c.text));
    const std::string reasons = refusal(probed);
    if (c.model) {
      EXPECT_EQ(reasons, "") << c.text;
      continue;
    }
    EXPECT_EQ(reasons, std::string("das Backup nennt das Datenmodell „") + c.text + "“, das diese Version nicht kennt")
        << c.text;
  }
}

TEST_F(CoreDataProbeTest, EachModelsOwnStoreIsCleanAndDetected) {
  for (int m = 0; m < 7; ++m) {
    const auto model = static_cast<CoreDataModel>(m);
    const std::string claim = m == 0 ? std::string() : std::string(1, static_cast<char>('1' + m));
    const auto probed = probe({.model = model}, claim);
    EXPECT_EQ(probed.claimed_model, model) << m;
    // The models V2 and V3 add nothing a store shows but columns of V3.
    const CoreDataModel expected = model == CoreDataModel::V2 ? CoreDataModel::V1 : model;
    EXPECT_EQ(probed.detected_model, expected) << m;
    EXPECT_TRUE(probed.missing_tables.empty() && probed.missing_columns.empty() && probed.newer_than_claimed.empty() &&
                probed.unknown_tables.empty() && probed.unknown_columns.empty() && probed.tables_without_pk.empty())
        << m;
    EXPECT_EQ(refusal(probed), "") << m;
  }
}

TEST_F(CoreDataProbeTest, WithoutAClaimOnlyTheContentIsLookedAt) {
  const auto probed = probe({.model = CoreDataModel::V7, .without_tables = {"ZPROJECT"}}, std::nullopt);
  EXPECT_FALSE(probed.claimed_text);
  EXPECT_FALSE(probed.claimed_model);
  EXPECT_TRUE(probed.missing_tables.empty());
  EXPECT_TRUE(probed.missing_columns.empty());
  EXPECT_TRUE(probed.newer_than_claimed.empty());
  EXPECT_TRUE(probed.missing_first_model_tables.empty());
  EXPECT_EQ(probed.detected_model, CoreDataModel::V7);
}

TEST_F(CoreDataProbeTest, ATableNewerThanTheClaimIsNamedAloneAndRefused) {
  GeneratedStore spec{.model = CoreDataModel::V3};
  spec.extra_sql = "CREATE TABLE ZACTIVITYSAMPLE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                   "ZAPPBUNDLEID VARCHAR, ZAPPNAME VARCHAR, ZTIMESTAMP TIMESTAMP);";
  const auto probed = probe(spec, std::string("3"));
  EXPECT_EQ(probed.newer_than_claimed, std::vector<std::string>{"ZACTIVITYSAMPLE"});
  EXPECT_EQ(probed.detected_model, CoreDataModel::V4);
  EXPECT_EQ(refusal(probed), "die Struktur gehört zu einem neueren Modell als „3“ im Backup-Kopf: ZACTIVITYSAMPLE");
}

TEST_F(CoreDataProbeTest, AMissingColumnOfTheClaimIsReportedButNotRefused) {
  const auto probed =
      probe({.model = CoreDataModel::V7, .without_columns = {"ZTIMEENTRY.ZFROZENEARNINGS"}}, std::string("7"));
  EXPECT_EQ(probed.missing_columns, std::vector<std::string>{"ZTIMEENTRY.ZFROZENEARNINGS"});
  EXPECT_EQ(probed.detected_model, CoreDataModel::V6);
  EXPECT_EQ(refusal(probed), "");
}

TEST_F(CoreDataProbeTest, AMissingFirstModelTableRefusesOnlyTheFirstModel) {
  const GeneratedStore spec{.model = CoreDataModel::V1, .without_tables = {"ZPROJECT"}};
  const auto first = probe(spec, std::string("QuorvelLedgerSchema"));
  EXPECT_EQ(first.missing_tables, std::vector<std::string>{"ZPROJECT"});
  EXPECT_EQ(first.missing_first_model_tables, std::vector<std::string>{"ZPROJECT"});
  EXPECT_EQ(refusal(first),
            "der Name „QuorvelLedgerSchema“ gilt nur zusammen mit den Tabellen des ersten Modells, es fehlen ZPROJECT");
  const auto second = probe(spec, std::string("2"));
  EXPECT_EQ(second.missing_tables, std::vector<std::string>{"ZPROJECT"});
  EXPECT_TRUE(second.missing_first_model_tables.empty());
  EXPECT_EQ(refusal(second), "");
}

TEST_F(CoreDataProbeTest, ATableWithoutPrimaryKeyIsRefused) {
  const auto probed = probe({.model = CoreDataModel::V2, .without_pk = {"ZCLIENT"}}, std::string("2"));
  EXPECT_EQ(probed.tables_without_pk, std::vector<std::string>{"ZCLIENT"});
  EXPECT_EQ(refusal(probed), "ohne Z_PK-Spalte: ZCLIENT");
}

TEST_F(CoreDataProbeTest, UnknownPartsRefuseOnlyWhenTheyHoldData) {
  const std::string extra = "CREATE TABLE ZEXTRA (x); ALTER TABLE ZCLIENT ADD COLUMN ZNOTE VARCHAR; "
                            "INSERT INTO ZCLIENT (Z_PK, ZNAME) VALUES (1, 'Acme');";
  const auto quiet = probe({.model = CoreDataModel::V7, .extra_sql = extra}, std::string("7"));
  EXPECT_EQ(quiet.unknown_tables, (std::vector<coredata::UnknownTable>{{"ZEXTRA", 0}}));
  EXPECT_EQ(quiet.unknown_columns, (std::vector<coredata::UnknownColumn>{{"ZCLIENT", "ZNOTE", 0}}));
  EXPECT_EQ(quiet.source_rows[0], 1u);
  EXPECT_EQ(refusal(quiet), "");

  const auto loud = probe({.model = CoreDataModel::V7,
                           .extra_sql = extra + "INSERT INTO ZEXTRA VALUES (1); UPDATE ZCLIENT SET ZNOTE = 'n';"},
                          std::string("7"));
  EXPECT_EQ(refusal(loud),
            "unbekannte Tabellen mit Daten: ZEXTRA (1 Zeilen); unbekannte Spalten mit Daten: ZCLIENT.ZNOTE (1 Werte)");
}

TEST_F(CoreDataProbeTest, NamesCompareExactlyAndAreQuoted) {
  GeneratedStore spec{.model = CoreDataModel::V1, .without_tables = {"ZCLIENT"}};
  spec.extra_sql = "CREATE TABLE Zclient (Z_PK INTEGER PRIMARY KEY); CREATE TABLE \"Z\"\"Q\" (x); "
                   "INSERT INTO \"Z\"\"Q\" VALUES (1), (2); INSERT INTO Z_PRIMARYKEY VALUES (9, 'Invoice', 0, 0);";
  const auto probed = probe(spec, std::string(""));
  EXPECT_EQ(probed.unknown_tables, (std::vector<coredata::UnknownTable>{{"Z\"Q", 2}, {"Zclient", 0}}));
  EXPECT_EQ(probed.missing_tables, std::vector<std::string>{"ZCLIENT"});
  EXPECT_EQ(probed.unknown_entities, std::vector<std::string>{"Invoice"});
  EXPECT_EQ(coredata::quote_identifier("Z\"Q"), "\"Z\"\"Q\"");
  EXPECT_EQ(coredata::quote_identifier(""), "\"\"");
}

TEST_F(CoreDataProbeTest, ReasonsShortenTableAndColumnNames) {
  coredata::CoreDataProbe probe;
  const std::string long_table = "Z" + std::string(60, 'T');
  const std::string long_column = "Z" + std::string(58, 'C') + "ä";  // 60 characters, 61 bytes
  probe.unknown_columns = {{long_table, long_column, 4}};
  EXPECT_EQ(refusal(probe), "unbekannte Spalten mit Daten: Z" + std::string(59, 'T') + "….Z" + std::string(58, 'C') +
                                "ä (4 Werte)");
}

TEST(CoreDataText, JoinLimitedAndTruncate) {
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("T" + std::to_string(i));
  EXPECT_EQ(coredata::join_limited(twelve), "T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, … (+2)");
  twelve.resize(10);
  EXPECT_EQ(coredata::join_limited(twelve), "T1, T2, T3, T4, T5, T6, T7, T8, T9, T10");
  EXPECT_EQ(coredata::join_limited(std::vector<std::string>{}), "");
  EXPECT_EQ(backup::truncate_with_ellipsis(std::string(61, 'a')), std::string(60, 'a') + "…");
  EXPECT_EQ(backup::truncate_with_ellipsis(std::string(60, 'a')), std::string(60, 'a'));
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "ü";
  EXPECT_EQ(backup::truncate_with_ellipsis(umlauts), umlauts);
  EXPECT_EQ(backup::truncate_with_ellipsis(umlauts + "x"), umlauts + "…");
}

}  // namespace
}  // namespace tavo_storage
