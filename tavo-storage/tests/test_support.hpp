#pragma once
// Fixtures of the store tests: a fresh temporary folder, a store opened in it, and small
// helpers that write and read rows with plain SQL.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/time.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::testing {

using tavo_testing::TempDir;

inline TimeZone berlin() { return tavo_testing::berlin_zone(); }

// 2025-03-07 at the given UTC time, the day of the store tests.
inline tavo_core::Instant at(unsigned h, unsigned m, unsigned s = 0, std::uint32_t nanos = 0) {
  return tavo_testing::utc(2025, 3, 7, h, m, s, nanos);
}

// A store opened through open_or_recover in a fresh folder.
class StoreFixture : public ::testing::Test {
 protected:
  std::filesystem::path store_path() const { return dir_.path() / "tavo.sqlite"; }
  Store& store() {
    if (!store_) {
      auto opened = db::open_or_recover(store_path(), berlin());
      EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
      store_.emplace(std::move(opened->store));
    }
    return *store_;
  }
  void exec(std::string_view sql) {
    auto connection = store().lock_connection();
    auto status = connection->exec(sql);
    ASSERT_TRUE(status.has_value()) << status.error().message;
  }
  std::int64_t query_int(std::string_view sql) {
    auto connection = store().lock_connection();
    auto value = connection->query_int64(sql);
    EXPECT_TRUE(value.has_value());
    return value && *value ? **value : -1;
  }
  std::string query_text(std::string_view sql) {
    auto connection = store().lock_connection();
    auto value = connection->query_text(sql);
    EXPECT_TRUE(value.has_value());
    return value && *value ? **value : std::string("<null>");
  }

  TempDir dir_;
  std::optional<Store> store_;
};

}  // namespace tavo_storage::testing
