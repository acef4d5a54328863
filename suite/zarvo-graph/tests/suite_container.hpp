#pragma once
// A suite container in a temporary folder whose core and search databases are made by the
// store's own migrations and filled with SQL, as the sibling applications leave them.

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::testing {

class SuiteContainer {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

  // Creates core.sqlite when missing and runs the statements on it.
  void core(const std::string& sql) { run(core_store::core_db_path(path()), db::core_migrations(), sql); }
  // Creates <app>.projection.sqlite when missing and runs the statements on it.
  void projection(SuiteApp app, const std::string& sql) {
    run(core_store::projection_db_path(path(), app), db::projection_migrations(), sql);
  }
  // One node row; the FTS index follows through the schema's triggers.
  void node(SuiteApp app, const std::string& urn, const std::string& title, const std::string& timestamp_sql = "NULL",
            const std::string& props = "{}", const std::string& search_text = "",
            const std::string& subtitle_sql = "NULL") {
    const auto parsed = SuiteUrn::parse(urn);
    ASSERT_TRUE(parsed) << urn;
    projection(app, "INSERT INTO nodes (urn, type, app, title, subtitle, timestamp, propsJSON, searchText, updatedAt) "
                    "VALUES (" + quoted(urn) + ", " + quoted(parsed->type) + ", " + quoted(std::string(app.id())) +
                        ", " + quoted(title) + ", " + subtitle_sql + ", " + timestamp_sql + ", " + quoted(props) +
                        ", " + quoted(search_text) + ", '2024-05-01 10:00:00.000')");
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
  static void run(const std::filesystem::path& file, db::MigrationList migrations, const std::string& sql) {
    auto db = db::open(file, migrations);
    ASSERT_TRUE(db) << db.error().message();
    auto done = db->exec(sql);
    ASSERT_TRUE(done) << done.error().message << "\n" << sql;
  }

  TempDir dir_;
};

}  // namespace zarvo_graph::testing
