// The palette's search on a real suite container.

#include "zarvo_mcp/suite_palette/search.hpp"

#include <gtest/gtest.h>

#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"

namespace zarvo_mcp::suite_palette {
namespace {

using zarvo_graph::SuiteApp;

class PaletteSearch : public ::testing::Test {
 protected:
  void node(SuiteApp app, const std::string& urn, const std::string& type, const std::string& title,
            const std::string& timestamp) {
    auto db = zarvo_graph::db::open(zarvo_graph::core_store::projection_db_path(dir.path(), app),
                                    zarvo_graph::db::projection_migrations());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("INSERT INTO nodes (urn, type, app, title, timestamp, searchText, updatedAt) VALUES ('" + urn +
                         "', '" + type + "', '" + std::string(app.id()) + "', '" + title + "', '" + timestamp +
                         "', '" + title + "', '2024-05-01')"));
  }
  std::vector<std::string> titles(std::string_view query) {
    auto hits = search(dir.path(), SuiteApp::Tavo, query, *tavo_core::Instant::from_civil(2024, 5, 1, 12, 0, 0));
    EXPECT_TRUE(hits);
    std::vector<std::string> out;
    if (hits)
      for (const auto& hit : *hits) out.push_back(hit.title);
    return out;
  }

  tavo_testing::TempDir dir;
};

using Titles = std::vector<std::string>;

TEST_F(PaletteSearch, BlankListsRecentAndWordsSearchWithoutTheCaller) {
  for (int i = 0; i < 4; ++i)
    node(SuiteApp::Pelu, "zarvo:pelu/meeting/m" + std::to_string(i), "meeting", "Budget " + std::to_string(i),
         "2024-05-0" + std::to_string(i + 1));
  node(SuiteApp::Tavo, "zarvo:tavo/timeentry/e", "timeentry", "Budget entry", "2024-05-09");
  EXPECT_EQ(titles(" \t"), (Titles{"Budget 3", "Budget 2", "Budget 1", "Budget 0"}));
  EXPECT_EQ(titles("budget").size(), 3u);
  EXPECT_EQ(titles("entry"), Titles{});
}

TEST_F(PaletteSearch, QueriesOver500CharactersFindNothing) {
  node(SuiteApp::Pelu, "zarvo:pelu/meeting/m", "meeting", "ä", "2024-05-01");
  std::string five_hundred;
  for (int i = 0; i < 250; ++i) five_hundred += "ä ";
  EXPECT_EQ(titles(five_hundred), (Titles{"ä"}));
  EXPECT_EQ(titles(five_hundred + "ä"), Titles{});
}

TEST_F(PaletteSearch, AnEmptyContainerFindsNothing) {
  EXPECT_EQ(titles("budget"), Titles{});
  EXPECT_EQ(titles(""), Titles{});
}

}  // namespace
}  // namespace zarvo_mcp::suite_palette
