#pragma once
// GraphError: the one error type of every suite-store operation (container, stores, change
// bus, action queue). Display texts are fixed because callers show and log them as they are.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "tavo_core/result.hpp"
#include "zarvo_graph/sqlite_error.hpp"

namespace zarvo_graph {

class GraphError {
 public:
  // In display order; the names are what debug_string() prints.
  enum class Kind {
    ContainerUnavailable,
    StoreUnavailable,
    EventGap,
    LockTimeout,
    OrganizationNotFound,
    OrganizationInUse,
    EmptyProjectName,
    Sqlite,
    Io,
    Json,
  };

  static GraphError container_unavailable();
  static GraphError store_unavailable(std::string message);
  static GraphError event_gap(std::int64_t min_seq);
  static GraphError lock_timeout(std::string lock_name);
  static GraphError organization_not_found(std::string text);
  static GraphError organization_in_use(std::string text);
  static GraphError empty_project_name();
  static GraphError json(std::string message);
  // Io with a text of its own in place of the system's, for example for an invalid argument.
  static GraphError io(std::error_code error, std::string message);

  // Database and operating-system failures convert implicitly, so a suite-store operation can
  // hand them on with tavo_core::err(e) unchanged.
  GraphError(sqlite::SqliteError error);  // NOLINT(google-explicit-constructor)
  GraphError(std::error_code error);      // NOLINT(google-explicit-constructor)

  Kind kind() const { return kind_; }
  // The text payload of StoreUnavailable, LockTimeout, OrganizationNotFound and
  // OrganizationInUse, the JSON error's message, or an Io error's own text; empty otherwise.
  const std::string& text() const { return text_; }
  // EventGap's minSeq; 0 otherwise.
  std::int64_t min_seq() const { return min_seq_; }
  // The wrapped database error of Sqlite, else nullptr.
  const sqlite::SqliteError* sqlite_error() const { return sqlite_ ? &*sqlite_ : nullptr; }
  // The wrapped operating-system error of Io, else an empty code.
  const std::error_code& io_error() const { return io_; }
  bool is_busy() const { return sqlite_ && sqlite_->is_busy(); }

  // The display text, for example "lock timeout: core.oslock".
  std::string message() const;
  // The variant name with its payload, for example EventGap { min_seq: 120 }.
  std::string debug_string() const;
  // The display text of the chained cause (Sqlite, Io, Json), or nothing.
  std::optional<std::string> source_message() const;

  friend bool operator==(const GraphError& a, const GraphError& b);

 private:
  explicit GraphError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string text_;
  std::int64_t min_seq_ = 0;
  std::optional<sqlite::SqliteError> sqlite_;
  std::error_code io_;
};

std::string_view kind_name(GraphError::Kind kind);
// SQLite's own text for a failed call: its message, else the result code's description.
std::string sqlite_error_text(const sqlite::SqliteError& error);
std::ostream& operator<<(std::ostream& out, const GraphError& error);

template <class T>
using GraphResult = tavo_core::Result<T, GraphError>;
using GraphStatus = tavo_core::Result<void, GraphError>;

}  // namespace zarvo_graph
