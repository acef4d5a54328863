#include "zarvo_graph/db/timestamp.hpp"

#include <gtest/gtest.h>

namespace zarvo_graph::db {
namespace {

using tavo_core::Instant;

Instant at(unsigned h, unsigned m, unsigned s, std::uint32_t nanos = 0, unsigned day = 15) {
  return *Instant::from_civil(2026, 1, day, h, m, s, nanos);
}

TEST(Timestamp, FormatsRoundedHalfUpToTheMillisecond) {
  struct Case {
    Instant in;
    const char* text;
  };
  const Case cases[] = {
      {at(9, 30, 0, 123'600'000), "2026-01-15 09:30:00.124"},
      {at(9, 30, 0, 123'400'000), "2026-01-15 09:30:00.123"},
      {at(9, 30, 0, 999'600'000), "2026-01-15 09:30:01.000"},
      {at(23, 59, 59, 999'900'000), "2026-01-16 00:00:00.000"},
      {*Instant::from_unix(0), "1970-01-01 00:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.in), c.text);
}

// Reads one SQL value through a real statement.
std::optional<Instant> read_value(const char* sql_value) {
  auto db = sqlite::Connection::open_memory();
  auto stmt = db->prepare(std::string("SELECT ") + sql_value + " AS v");
  EXPECT_TRUE(*stmt->step());
  return timestamp_from_value(*stmt, 0);
}

TEST(Timestamp, ReadsTheStoredForms) {
  struct Case {
    const char* sql;
    std::optional<Instant> expected;
  };
  const Case cases[] = {
      {"'2026-01-15 09:30:00.125'", at(9, 30, 0, 125'000'000)},
      {"'2026-01-15T09:30:00'", at(9, 30, 0)},
      {"'2026-01-15T10:30:00+01:00'", at(9, 30, 0)},
      {"'2026-01-15 10:30:00.5z'", at(10, 30, 0, 500'000'000)},
      {"' 2026-01-15 09:30 '", at(9, 30, 0)},
      {"'2026-01-15T09:30'", at(9, 30, 0)},
      {"'2026-01-15'", at(0, 0, 0)},
      {"'2026-01-15 09:30:00.123456789'", at(9, 30, 0, 123'456'789)},
      {"'15.01.2026'", std::nullopt},
      {"'2026-02-30'", std::nullopt},
      {"'yesterday'", std::nullopt},
      {"0", Instant()},
      {"1.5", *Instant::from_unix(1, 500'000'000)},
      {"NULL", std::nullopt},
      {"x'00'", std::nullopt},
      {"CAST(X'FF' AS TEXT)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_value(c.sql), c.expected) << c.sql;
}

TEST(Timestamp, TextParserTakesOnlyTheFullForms) {
  EXPECT_EQ(parse_timestamp_text(" 2026-01-15 09:30:00 "), at(9, 30, 0));
  EXPECT_EQ(parse_timestamp_text("2026-01-15T09:30:00Z"), at(9, 30, 0));
  EXPECT_FALSE(parse_timestamp_text("2026-01-15 09:30"));
  EXPECT_FALSE(parse_timestamp_text("2026-01-15"));
}

TEST(Timestamp, ColumnReadersNameTheColumn) {
  auto db = sqlite::Connection::open_memory();
  auto stmt = db->prepare("SELECT NULL AS createdAt, '2024-05-01' AS updatedAt, '01.05.2024' AS ts");
  ASSERT_TRUE(*stmt->step());
  auto null_value = timestamp_column(*stmt, "createdAt");
  ASSERT_FALSE(null_value);
  EXPECT_EQ(null_value.error().message, "column createdAt is not a date");
  EXPECT_EQ(timestamp_column(*stmt, "ts").error().message, "column ts is not a date");
  EXPECT_EQ(*timestamp_column(*stmt, "updatedAt"), *Instant::from_civil(2024, 5, 1, 0, 0, 0));
  auto optional = optional_timestamp_column(*stmt, "createdAt");
  ASSERT_TRUE(optional);
  EXPECT_FALSE(*optional);
  EXPECT_FALSE(timestamp_column(*stmt, "missing"));
  EXPECT_FALSE(optional_timestamp_column(*stmt, "missing"));
}

}  // namespace
}  // namespace zarvo_graph::db
