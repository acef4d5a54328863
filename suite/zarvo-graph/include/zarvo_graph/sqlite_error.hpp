#pragma once
// The error value of a failed SQLite call, without the SQLite header, so that error types
// which carry one stay light to include.

#include <string>

namespace zarvo_graph::sqlite {

// A failed SQLite call: primary and extended result code and SQLite's message.
struct SqliteError {
  static constexpr int kGenericCode = 1;  // SQLITE_ERROR (checked against the header in sqlite.cpp)

  int code = kGenericCode;
  int extended_code = kGenericCode;
  std::string message;

  bool is_busy() const;        // SQLITE_BUSY or SQLITE_LOCKED
  bool is_constraint() const;  // SQLITE_CONSTRAINT
  bool is_corrupt() const;     // SQLITE_CORRUPT or SQLITE_NOTADB
};

}  // namespace zarvo_graph::sqlite
