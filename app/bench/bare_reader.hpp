#pragma once
// The floor of the list benchmarks: SQLite alone on a connection of its own, every column of
// every row read as text, as the store reads them.

#include <sqlite3.h>

#include <string>

namespace tavo_app::bench {

class BareReader {
 public:
  explicit BareReader(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
  ~BareReader() { sqlite3_close(db_); }
  // Rows and bytes read.
  std::size_t read(const char* sql, const std::string& a, const std::string& b) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, a.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, b.c_str(), -1, SQLITE_STATIC);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        if (text) bytes += std::string(reinterpret_cast<const char*>(text)).size();
      }
    }
    sqlite3_finalize(stmt);
    return bytes;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tavo_app::bench
