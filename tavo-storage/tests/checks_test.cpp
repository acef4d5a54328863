#include <gtest/gtest.h>

#include "tavo_core/time.hpp"
#include "ops/checks.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;
using VK = ValidationError::Kind;

using testing::at;

// The error's display text, or "ok".
std::string outcome(const StoreStatus& status) { return status ? "ok" : status.error().message(); }

class ChecksTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("INSERT INTO client (id, name) VALUES ('acme', 'ACME'), ('other', 'Other'), ('nameless', NULL)");
    exec("INSERT INTO client (id, name) VALUES ('cafe', 'Café')");
    exec("INSERT INTO project (id, client_id, name) VALUES ('site', 'acme', 'Acme'), ('app', 'other', 'App')");
    exec("INSERT INTO time_entry (id, client_id, project_id, start_time, end_time) VALUES "
         "('done', 'acme', 'site', '2025-03-07 16:59:00.000', '2025-03-07 18:00:00.000'), "
         "('later', 'other', 'app', '2025-03-07 08:00:00.000', '2025-03-07 20:00:00.000')");
    exec("INSERT INTO time_entry (id, client_id, project_id, start_time, is_running) VALUES "
         "('live', 'acme', 'site', '2025-03-07 07:00:00.000', 1)");
  }
  sqlite::Connection& connection() {
    if (!locked_) locked_.emplace(store().lock_connection());
    return **locked_;
  }
  std::optional<Store::LockedConnection> locked_;
};

TEST_F(ChecksTest, ClientNames) {
  struct Case {
    std::string name;
    std::optional<std::string> excluded;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::string(100, 'a'), std::nullopt, "ok"},
      {std::string(101, 'a'), std::nullopt, "Client name is too long (maximum 100 characters)"},
      {std::string(99, 'a') + "  ", std::nullopt, "Client name is too long (maximum 100 characters)"},
      {"   ", std::nullopt, "Client name is required"},
      {"acme", std::nullopt, "A client with this name already exists"},
      {"acme", "ACME", "ok"},  // renaming a client to its own name in other letter case
      {"CAFÉ", std::nullopt, "A client with this name already exists"},
      {"Cafe", std::nullopt, "ok"},
      {"ACME ", std::nullopt, "ok"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> excluded;
    if (c.excluded) excluded = *c.excluded;
    EXPECT_EQ(outcome(ops::check_client_name(connection(), c.name, excluded)), c.expected) << c.name;
  }
}

TEST_F(ChecksTest, ProjectNames) {
  struct Case {
    std::string name, client;
    std::optional<std::string> excluded;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "acme", std::nullopt, "Project name is required"},
      {std::string(101, 'x'), "acme", std::nullopt, "Project name is too long (maximum 100 characters)"},
      {"Web", "", std::nullopt, "Client ID is required"},
      {"Web", "nobody", std::nullopt, "Client not found"},
      {"ACME", "ACME", std::nullopt, "A project with this name already exists for this client"},
      {"acme", "acme", "SITE", "ok"},
      {"Acme", "other", std::nullopt, "ok"},  // names are unique within a client only
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> excluded;
    if (c.excluded) excluded = *c.excluded;
    EXPECT_EQ(outcome(ops::check_project_name(connection(), c.name, c.client, excluded)), c.expected) << c.name;
  }
}

TEST_F(ChecksTest, NewEntries) {
  struct Case {
    std::string client, project, description;
    Instant start, end;
    std::string expected;
  };
  const Instant now = at(21, 0);
  const std::vector<Case> cases = {
      {"", "site", "Work", at(9, 0), at(10, 0), "Client ID is required"},
      {"acme", "", "Work", at(9, 0), at(10, 0), "Project ID is required"},
      {"acme", "site", " \t", at(9, 0), at(10, 0), "Description is required"},
      {"nobody", "site", "Work", at(9, 0), at(10, 0), "Client not found"},
      {"acme", "nothing", "Work", at(9, 0), at(10, 0), "Project not found"},
      {"other", "site", "Work", at(9, 0), at(10, 0), "Project does not belong to the specified client"},
      {"acme", "site", "Work", at(9, 0), at(9, 0), "End time must be after start time"},
      {"acme", "site", "Work", at(10, 0), at(9, 0), "End time must be after start time"},
      {"acme", "site", "Work", *Instant::from_civil(2025, 3, 6, 16, 0, 0), *Instant::from_civil(2025, 3, 7, 16, 0, 0, 1'000'000),
       "Time entry duration cannot exceed 24 hours"},
      {"acme", "site", "Work", *Instant::from_civil(2025, 3, 6, 16, 0, 0), *Instant::from_civil(2025, 3, 7, 16, 0, 0, 999'999),
       "ok"},
      {"acme", "site", "Work", at(21, 0, 1), at(22, 0), "Start time cannot be in the future"},
      {"acme", "site", "Work", at(20, 0), at(21, 0), "ok"},  // a start equal to now passes
      {"acme", "site", "Work", at(9, 0), at(17, 0), "Time entry overlaps with existing entries"},
      {"ACME", "SITE", "Work", at(9, 0), at(16, 59), "ok"},  // touching is no overlap
      {"other", "app", "Work", at(6, 0), at(7, 0), "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(ops::check_overlap(connection(), c.client, c.project, c.description, c.start, c.end, now)), c.expected)
        << tavo_core::format_db_timestamp(c.start) << " " << c.description;
  }
  // Running entries never count, nor do other projects.
  EXPECT_EQ(outcome(ops::count_overlapping(connection(), "site", at(6, 0), at(8, 0))), "ok");
  EXPECT_EQ(outcome(ops::count_overlapping(connection(), "app", at(9, 0), at(17, 0))),
            "Time entry overlaps with existing entries");
  auto overlap = ops::count_overlapping(connection(), "site", at(9, 0), at(17, 0));
  EXPECT_EQ(overlap.error().locale_key()->key, "entry.error.overlap");
}

TEST_F(ChecksTest, ChecksNeverWrite) {
  const auto before = connection().total_changes();
  (void)ops::check_client_name(connection(), "acme", std::nullopt);
  (void)ops::check_overlap(connection(), "acme", "site", "Work", at(9, 0), at(17, 0), at(21, 0));
  EXPECT_EQ(connection().total_changes(), before);
}

TEST_F(ChecksTest, RowExistsAndNameTakenBindTheirParameters) {
  EXPECT_TRUE(*ops::row_exists(connection(), "SELECT COUNT(*) FROM project WHERE id = ?1 AND client_id = ?2", {"SITE", "Acme"}));
  EXPECT_FALSE(*ops::row_exists(connection(), "SELECT COUNT(*) FROM client WHERE id = ?1", {"acme' OR 1=1 --"}));
  EXPECT_TRUE(*ops::name_taken(connection(), "SELECT id, name FROM project WHERE client_id = ?1", {"acme"}, "ACME", std::nullopt));
  EXPECT_FALSE(ops::row_exists(connection(), "SELECT nothing FROM nowhere", {}).has_value());
}

TEST_F(ChecksTest, SavedFiltersAreFoundByTrimmedLowerCaseName) {
  exec("INSERT INTO saved_filter (id, name) VALUES ('f1', 'Month'), ('f2', 'week'), ('f3', 'Week')");
  auto found = ops::find_saved_filter_by_name(connection(), "  Week ");
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->id, "f2");
  EXPECT_FALSE(ops::find_saved_filter_by_name(connection(), "Year")->has_value());
}

TEST(FoldTextTest, LowerCasingAndMarkStripping) {
  struct Case {
    std::string text;
    bool strip;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"CAFÉ", false, "café"},
      {"CAFÉ", true, "cafe"},
      {"ΟΔΟΣ", false, "\u03bf\u03b4\u03bf\u03c2"},  // the last sigma lower-cases to its final form
      {"Straße", false, "straße"},
      {" Ångström ", true, " angstrom "},
      {"\ud55c", true, "\u1112\u1161\u11ab"},  // Hangul decomposes into jamo, which are letters and stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ops::fold_text(c.text, c.strip), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tavo_storage
