#pragma once
// A suite container in a temporary folder: core and search databases made by the store's own
// migrations and filled with SQL, and the applications' AI-sharing files.

#include <gtest/gtest.h>

#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/ai_sharing.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"

namespace zarvo_mcp::testing {

class SeededContainer {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

  void core(const std::string& sql) {
    run(zarvo_graph::core_store::core_db_path(path()), zarvo_graph::db::core_migrations(), sql);
  }
  void projection(zarvo_graph::SuiteApp app, const std::string& sql) {
    run(zarvo_graph::core_store::projection_db_path(path(), app), zarvo_graph::db::projection_migrations(), sql);
  }
  // One node; its search text is its title unless given.
  void node(zarvo_graph::SuiteApp app, const std::string& urn, const std::string& type, const std::string& title,
            const std::string& props = "{}", const std::string& subtitle_sql = "NULL",
            const std::string& timestamp_sql = "NULL", const std::string& search_text = "") {
    projection(app, "INSERT INTO nodes (urn, type, app, title, subtitle, timestamp, propsJSON, searchText, updatedAt) "
                    "VALUES (" + quoted(urn) + ", " + quoted(type) + ", " + quoted(std::string(app.id())) + ", " +
                        quoted(title) + ", " + subtitle_sql + ", " + timestamp_sql + ", " + quoted(props) + ", " +
                        quoted(search_text.empty() ? title : search_text) + ", '2024-05-01 10:00:00.000')");
  }
  void edge(const std::string& id, const std::string& from, const std::string& to, const std::string& type) {
    core("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES (" + quoted(id) + ", " +
         quoted(from) + ", " + quoted(to) + ", " + quoted(type) + ", 'core', '2024-05-01 10:00:00.000')");
  }
  void share(zarvo_graph::SuiteApp app, const std::string& content) {
    const auto file = zarvo_graph::ai_sharing::settings_path(path(), app);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_FALSE(tavo_core::file_io::write_file(file, content));
  }

  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }

 private:
  static void run(const std::filesystem::path& file, zarvo_graph::db::MigrationList migrations, const std::string& sql) {
    auto db = zarvo_graph::db::open(file, migrations);
    ASSERT_TRUE(db) << db.error().message();
    auto done = db->exec(sql);
    ASSERT_TRUE(done) << done.error().message << "\n" << sql;
  }

  tavo_testing::TempDir dir_;
};

}  // namespace zarvo_mcp::testing
