#include <ctime>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tavo_core/log.hpp"
#include "tavo_storage/db.hpp"
#include "migrations.hpp"
#include "tavo_storage/suite_catalog_registrar.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;
using tavo_core::log::Capture;
using tavo_core::log::Level;
using testing::berlin;
using testing::TempDir;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
  return names;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A store file whose bookkeeping lists the first `level` migrations.
void make_store_at_level(const fs::path& path, std::size_t level) {
  auto connection = sqlite::Connection::open(path);
  ASSERT_TRUE(connection.has_value());
  ASSERT_TRUE(migrations::applied_migrations(*connection).has_value());
  ASSERT_TRUE(connection->exec("BEGIN").has_value());
  for (std::size_t i = 0; i < level; ++i) {
    const auto& m = migrations::MIGRATIONS[i];
    ASSERT_TRUE(connection->exec(m.sql).has_value());
    ASSERT_TRUE(connection->exec("INSERT INTO grdb_migrations VALUES ('" + std::string(m.identifier) + "')").has_value());
  }
  ASSERT_TRUE(connection->exec("COMMIT").has_value());
}

std::size_t applied_count(Store& store) {
  auto connection = store.lock_connection();
  return migrations::applied_migrations(*connection)->size();
}

TEST(OpenStoreTest, AMissingStoreIsCreatedInMissingFoldersWithoutACopy) {
  TempDir dir;
  const fs::path path = dir.path() / "data" / "nested" / "tavo.sqlite";
  auto opened = db::open_or_recover(path, berlin());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_FALSE(opened->moved_aside);
  EXPECT_EQ(opened->store.path(), std::optional<fs::path>(path));
  EXPECT_EQ(opened->store.time_zone(), berlin());
  EXPECT_FALSE(opened->store.suite_container());
  EXPECT_EQ(applied_count(opened->store), migrations::MIGRATIONS.size());
  EXPECT_FALSE(fs::exists(path.parent_path() / "backups"));
  auto connection = opened->store.lock_connection();
  EXPECT_EQ(*connection->query_int64("PRAGMA foreign_keys"), std::optional<std::int64_t>(1));
  EXPECT_EQ(*connection->query_int64("PRAGMA busy_timeout"), std::optional<std::int64_t>(5000));
  EXPECT_EQ(*connection->query_int64("PRAGMA synchronous"), std::optional<std::int64_t>(1));
}

TEST(OpenStoreTest, AnOlderStoreIsCopiedBeforeItIsMigrated) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 3);
  Capture log;
  auto opened = db::open_or_recover(path, berlin());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(applied_count(opened->store), migrations::MIGRATIONS.size());
  const auto copies = names_in(dir.path() / "backups");
  ASSERT_EQ(copies.size(), 1u);
  const std::string copy = *copies.begin();
  EXPECT_TRUE(copy.starts_with("tavo.pre-")) << copy;
  EXPECT_TRUE(copy.ends_with("Z.sqlite")) << copy;
  EXPECT_TRUE(log.contains(Level::info, "tavo_storage::db", "tavo-storage: pre-migration backup written to "));
  EXPECT_TRUE(log.contains(Level::info, "tavo_storage::migrations", "tavo-storage: applied migration v4_day_review"));
  EXPECT_FALSE(log.contains(Level::info, "tavo_storage::migrations", "v1_schema"));

  // The copy holds the store as it was: three migrations.
  auto copied = sqlite::Connection::open(dir.path() / "backups" / copy);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(*copied->query_int64("SELECT COUNT(*) FROM grdb_migrations"), std::optional<std::int64_t>(3));
}

TEST(OpenStoreTest, PreMigrationCopiesAreReusedWithinASecondAndPrunedToTwo) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 5);
  write_file(dir.path() / "other.sqlite", "");
  auto connection = sqlite::Connection::open(path);
  ASSERT_TRUE(connection.has_value());
  fs::create_directories(dir.path() / "backups");
  write_file(dir.path() / "backups" / "other.pre-20200101T000000Z.sqlite", "x");

  const auto at = [](unsigned second) { return *tavo_core::Instant::from_civil(2025, 3, 7, 14, 5, second, 123456789); };
  auto first = db::backup_before_migration(*connection, path, at(1));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->filename(), "tavo.pre-20250307T140501Z.sqlite");
  // The same second again: the existing copy is given back untouched.
  fs::resize_file(*first, 7);
  auto again = db::backup_before_migration(*connection, path, at(1));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(fs::file_size(*first), 7u);

  ASSERT_TRUE(db::backup_before_migration(*connection, path, at(2)).has_value());
  ASSERT_TRUE(db::backup_before_migration(*connection, path, at(3)).has_value());
  EXPECT_EQ(names_in(dir.path() / "backups"),
            (std::set<std::string>{"other.pre-20200101T000000Z.sqlite", "tavo.pre-20250307T140502Z.sqlite",
                                   "tavo.pre-20250307T140503Z.sqlite"}));
}

// A process killed during the copy leaves its temporary (and a journal); such leftovers are
// removed and never count as one of the kept copies, and no cut copy carries a copy's name.
TEST(OpenStoreTest, ACopyCutShortIsRemovedAndNeverCountsAsACopy) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 5);
  auto connection = sqlite::Connection::open(path);
  ASSERT_TRUE(connection.has_value());
  const fs::path backups = dir.path() / "backups";
  fs::create_directories(backups);
  write_file(backups / "tavo.pre-20250307T140400Z.sqlite", "older copy");
  write_file(backups / ".tavo.pre-20250307T140501Z.sqlite.partial", "cut");
  write_file(backups / ".tavo.pre-20250307T140501Z.sqlite.partial-journal", "cut");
  write_file(backups / "tavo.pre-20250307T140300Z.sqlite-journal", "left by an older build");

  const auto at = *tavo_core::Instant::from_civil(2025, 3, 7, 14, 5, 1);
  auto copy = db::backup_before_migration(*connection, path, at);
  ASSERT_TRUE(copy.has_value()) << copy.error().message();
  EXPECT_EQ(names_in(backups),
            (std::set<std::string>{"tavo.pre-20250307T140400Z.sqlite", "tavo.pre-20250307T140501Z.sqlite"}));
  auto copied = sqlite::Connection::open(*copy, sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(*copied->query_int64("SELECT COUNT(*) FROM grdb_migrations"), std::optional<std::int64_t>(5));
}

TEST(OpenStoreTest, AFailedCopyLeavesNoFileBehind) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 5);
  auto connection = sqlite::Connection::open(path);
  ASSERT_TRUE(connection.has_value());
  ASSERT_TRUE(connection->exec("BEGIN").has_value());  // VACUUM cannot run inside a transaction
  auto copy = db::backup_before_migration(*connection, path, *tavo_core::Instant::from_civil(2025, 1, 1, 0, 0, 0));
  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(copy.error().kind(), StoreError::Kind::Sqlite);
  EXPECT_TRUE(names_in(dir.path() / "backups").empty());
}

struct UnreadableCase {
  std::string name;
  std::function<void(const fs::path&)> make;
  std::vector<std::string> companions;  // suffixes of the files moved along with the store
};

TEST(OpenStoreTest, AnUnreadableStoreIsMovedAsideWithItsCompanionsAndAFreshOneOpens) {
  const std::vector<UnreadableCase> cases = {
      {"random bytes", [](const fs::path& p) { write_file(p, std::string(8192, '\x5a')); }, {}},
      {"corrupt with wal",
       [](const fs::path& p) {
         write_file(p, "definitely not a database, but long enough to have a header ......");
         write_file(fs::path(p.string() + "-wal"), "wal bytes");
       },
       {"-wal", "-shm"}},
      {"foreign tables",
       [](const fs::path& p) {
         auto c = sqlite::Connection::open(p);
         ASSERT_TRUE(c->exec("CREATE TABLE accounts (id INTEGER)").has_value());
       },
       {"-wal", "-shm"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir.path() / "tavo.sqlite";
    c.make(path);
    Capture log;
    auto opened = db::open_or_recover(path, berlin());
    ASSERT_TRUE(opened.has_value()) << c.name << ": " << opened.error().message();
    ASSERT_TRUE(opened->moved_aside) << c.name;
    const std::string moved = opened->moved_aside->filename().string();
    ASSERT_TRUE(moved.starts_with("tavo.sqlite.corrupt-")) << moved;
    const std::string tag = moved.substr(std::string("tavo.sqlite.corrupt-").size());
    EXPECT_EQ(tag.size(), 15u) << tag;  // YYYYmmdd-HHMMSS
    EXPECT_EQ(tag[8], '-');
    for (std::string suffix : {"-wal", "-shm"}) {
      const bool expected = std::find(c.companions.begin(), c.companions.end(), suffix) != c.companions.end();
      EXPECT_EQ(fs::exists(opened->moved_aside->string() + suffix), expected) << c.name << suffix;
    }
    if (c.name == "corrupt with wal") {
      EXPECT_EQ(fs::file_size(opened->moved_aside->string() + "-wal"), 9u);  // moved, not deleted by SQLite
    }
    EXPECT_EQ(applied_count(opened->store), migrations::MIGRATIONS.size()) << c.name;
    EXPECT_TRUE(log.contains(Level::error, "tavo_storage::db", "tavo-storage: store unreadable (")) << c.name;
    EXPECT_TRUE(log.contains(Level::error, "tavo_storage::db",
                             "tavo-storage recovery: unreadable store moved to " + opened->moved_aside->string() +
                                 "; fresh store active"))
        << c.name;
  }
}

TEST(OpenStoreTest, AnEarlierCopyWithTheSameTimeTagIsNeverReplaced) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  // Copies for every tag the recovery below can use, as an earlier recovery in the same
  // second would have left them.
  std::set<std::string> earlier;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 30; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char tag[32];
    std::strftime(tag, sizeof tag, "%Y%m%d-%H%M%S", &local);
    const std::string name = std::string("tavo.sqlite.corrupt-") + tag;
    write_file(dir.path() / name, "earlier store");
    write_file(dir.path() / (name + "-wal"), "earlier wal");
    earlier.insert(name);
  }
  write_file(path, std::string(8192, '\x5a'));
  write_file(fs::path(path.string() + "-wal"), "wal bytes");
  auto opened = db::open_or_recover(path, berlin());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  ASSERT_TRUE(opened->moved_aside);
  const std::string moved = opened->moved_aside->filename().string();
  EXPECT_TRUE(earlier.count(moved.substr(0, moved.size() - 2))) << moved;
  EXPECT_TRUE(moved.ends_with("-2")) << moved;
  EXPECT_EQ(fs::file_size(*opened->moved_aside), 8192u);
  EXPECT_EQ(fs::file_size(opened->moved_aside->string() + "-wal"), 9u);
  for (const auto& name : earlier) {
    EXPECT_EQ(fs::file_size(dir.path() / name), 13u) << name;
    EXPECT_EQ(fs::file_size(dir.path() / (name + "-wal")), 11u) << name;
  }
}

TEST(OpenStoreTest, ANewerStoreIsRefusedAndLeftInPlace) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 5);
  {
    auto c = sqlite::Connection::open(path);
    ASSERT_TRUE(c->exec("INSERT INTO grdb_migrations VALUES ('v6_future')").has_value());
  }
  const auto before = names_in(dir.path());
  auto opened = db::open_or_recover(path, berlin());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), StoreError::Kind::NewerStore);
  EXPECT_EQ(opened.error().text(), "v6_future");
  EXPECT_EQ(opened.error().locale_key()->key, "store.error.newer");
  EXPECT_EQ(names_in(dir.path()), before);
}

TEST(OpenStoreTest, EmptyBookkeepingBesideTheTablesFailsWithoutMovingAnything) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 5);
  {
    auto c = sqlite::Connection::open(path);
    ASSERT_TRUE(c->exec("DELETE FROM grdb_migrations").has_value());
  }
  auto opened = db::open_or_recover(path, berlin());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), StoreError::Kind::Sqlite);
  EXPECT_NE(opened.error().message().find("already exists"), std::string::npos) << opened.error().message();
  EXPECT_EQ(names_in(dir.path()).count("tavo.sqlite"), 1u);
  for (const auto& name : names_in(dir.path())) EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
}

TEST(OpenStoreTest, AMissingParentThatCannotBeMadeIsAnIoError) {
  TempDir dir;
  write_file(dir.path() / "file", "x");
  auto opened = db::open_or_recover(dir.path() / "file" / "tavo.sqlite", berlin());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), StoreError::Kind::Io);
}

TEST(OpenStoreTest, APathThatIsNotUtf8FailsBeforeSqliteIsCalled) {
  TempDir dir;
  const fs::path path = dir.path() / "t\xff.sqlite";
  auto opened = db::open_store(path);
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().recoverable);
  EXPECT_EQ(opened.error().error.kind(), StoreError::Kind::Sqlite);
  EXPECT_FALSE(fs::exists(path));
}

TEST(OpenStoreTest, ARefusedWalModeIsLoggedAndTheStoreStillOpens) {
  Capture log;
  auto opened = db::open_store("file:walless?mode=memory");
  ASSERT_TRUE(opened.has_value()) << opened.error().error.message();
  EXPECT_TRUE(log.contains(Level::warn, "tavo_storage::db", "tavo-storage: WAL not available (memory) for file:walless"));
}

TEST(OpenStoreTest, ABusyDatabaseIsNotRecoverable) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  make_store_at_level(path, 3);
  auto holder = sqlite::Connection::open(path);
  ASSERT_TRUE(holder->exec("PRAGMA journal_mode = DELETE").has_value());
  ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE").has_value());
  auto opened = db::open_store(path, std::chrono::milliseconds(50));
  ASSERT_FALSE(opened.has_value());
  EXPECT_FALSE(opened.error().recoverable);
  EXPECT_TRUE(opened.error().error.sqlite_error() && opened.error().error.sqlite_error()->is_busy());
}

TEST(OpenStoreTest, ACheckpointThatAReaderHoldsUpIsAFailure) {
  TempDir dir;
  const fs::path path = dir.path() / "tavo.sqlite";
  auto connection = db::open_store(path, std::chrono::milliseconds(50));
  ASSERT_TRUE(connection.has_value()) << connection.error().error.message();
  Store store(path, std::move(connection).value(), berlin());
  ASSERT_TRUE(store.lock_connection()->exec("INSERT INTO client (id) VALUES ('c')").has_value());
  auto reader = sqlite::Connection::open(path);
  ASSERT_TRUE(reader.has_value());
  ASSERT_TRUE(reader->exec("BEGIN").has_value());
  ASSERT_EQ(reader->query_int64("SELECT COUNT(*) FROM client")->value_or(-1), 1);

  auto held = store.checkpoint();
  ASSERT_FALSE(held.has_value());
  EXPECT_TRUE(held.error().sqlite_error() && held.error().sqlite_error()->is_busy());

  ASSERT_TRUE(reader->exec("COMMIT").has_value());
  EXPECT_TRUE(store.checkpoint().has_value());
  EXPECT_EQ(fs::file_size(path.string() + "-wal"), 0u);
}

class StoreHandleTest : public testing::StoreFixture {};

TEST_F(StoreHandleTest, ListenersAreNumberedAndCalledInOrderOnlyForDeclaredAreas) {
  std::vector<std::string> calls;
  EXPECT_EQ(store().add_change_listener([&](const StoreChangeSet& s) { calls.push_back("1:" + s.rows[0].id); }), 1u);
  EXPECT_EQ(store().add_change_listener([&](const StoreChangeSet& s) { calls.push_back("2:" + s.rows[0].id); }), 2u);

  store().notify_listeners(StoreChangeSet{{ChangedRow{ChangeArea::Clients, "c", false}}, {}});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(store().change_generation(), 0u);

  store().notify_listeners(StoreChangeSet{{ChangedRow{ChangeArea::Clients, "c", false}}, {ChangeArea::Clients}});
  EXPECT_EQ(calls, (std::vector<std::string>{"1:c", "2:c"}));
  EXPECT_EQ(store().change_generation(), 1u);
}

TEST_F(StoreHandleTest, AListenerMayUseTheStore) {
  Store copy = store();
  std::int64_t seen = -1;
  copy.add_change_listener([&](const StoreChangeSet&) {
    auto connection = copy.lock_connection();
    seen = connection->query_int64("SELECT COUNT(*) FROM client")->value_or(-1);
  });
  store().notify_listeners(StoreChangeSet{{}, {ChangeArea::Clients}});
  EXPECT_EQ(seen, 0);
}

TEST_F(StoreHandleTest, CheckpointEmptiesTheWriteAheadLog) {
  exec("INSERT INTO client (id) VALUES ('c')");
  ASSERT_TRUE(store().checkpoint().has_value());
  EXPECT_EQ(fs::file_size(store_path().string() + "-wal"), 0u);
}

class FakeRegistrar : public CatalogSourceRegistrar {
 public:
  zarvo_graph::GraphStatus register_catalog_source(const fs::path& container, const fs::path& store_file) override {
    calls.emplace_back(container, store_file);
    if (refuse) return tavo_core::err(zarvo_graph::GraphError::store_unavailable("Katalog-Datenquelle nicht verfügbar."));
    return tavo_core::ok;
  }
  std::vector<std::pair<fs::path, fs::path>> calls;
  bool refuse = false;
};

TEST_F(StoreHandleTest, AttachingRegistersTheStoreFileFirst) {
  FakeRegistrar registrar;
  registrar.refuse = true;
  auto refused = store().attach_suite_container(dir_.path() / "zarvo", registrar);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "database error: store unavailable: Katalog-Datenquelle nicht verfügbar.");
  EXPECT_FALSE(store().suite_container());

  registrar.refuse = false;
  ASSERT_TRUE(store().attach_suite_container(dir_.path() / "zarvo", registrar).has_value());
  EXPECT_EQ(store().suite_container(), std::optional<fs::path>(dir_.path() / "zarvo"));
  ASSERT_EQ(registrar.calls.size(), 2u);
  EXPECT_EQ(registrar.calls[1], std::make_pair(dir_.path() / "zarvo", store_path()));
}

TEST_F(StoreHandleTest, TheSuiteRegistrarRecordsTheCanonicalStoreFileInTheCoreStore) {
  SuiteCatalogRegistrar registrar;
  ASSERT_TRUE(store().attach_suite_container(dir_.path() / "zarvo", registrar).has_value());
  EXPECT_EQ(store().suite_container(), std::optional<fs::path>(dir_.path() / "zarvo"));
  auto core = zarvo_graph::sqlite::Connection::open(dir_.path() / "zarvo" / "core.sqlite",
                                                    zarvo_graph::sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(core);
  auto source = core->query_text("SELECT value FROM meta WHERE key = 'catalog.source.tavo'");
  ASSERT_TRUE(source);
  EXPECT_EQ(*source, fs::canonical(store_path()).string());
}

TEST(StorePathsTest, SuffixesAndTheRecoveryFolder) {
  EXPECT_EQ(db::path_with_suffix("/d/tavo.sqlite", "-wal"), fs::path("/d/tavo.sqlite-wal"));
  EXPECT_EQ(recovery_dir("/d/tavo.sqlite"), fs::path("/d/recovery"));
  EXPECT_EQ(recovery_dir("tavo.sqlite"), fs::path("recovery"));
}

TEST(StorePathsTest, JournalModeDeleteForRestores) {
  TempDir dir;
  auto c = sqlite::Connection::open(dir.path() / "r.sqlite");
  ASSERT_TRUE(c->exec("PRAGMA journal_mode = WAL").has_value());
  EXPECT_EQ(*backup::set_journal_mode_delete(*c), "delete");
}

}  // namespace
}  // namespace tavo_storage
