#pragma once
// A thin RAII layer over the SQLite C API, shared by every store of the suite and of the
// application: connections, prepared statements with bound parameters, a per-connection cache
// of prepared statements, transactions. Errors are values; nothing throws.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_graph/sqlite_error.hpp"

// SQLite's handles, declared as its header does; code that calls the C API includes <sqlite3.h>.
struct sqlite3;
struct sqlite3_stmt;

namespace zarvo_graph::sqlite {

template <class T>
using Result = tavo_core::Result<T, SqliteError>;

// The name of a column's storage class in type errors: "Integer", "Real", "Text", "Blob", "Null".
std::string_view column_type_name(int type);
using Status = tavo_core::Result<void, SqliteError>;

class Connection;

namespace detail {
class StatementCache;
struct StatementCacheEntry;
}  // namespace detail

// A prepared statement. Parameters are numbered from 1; columns from 0. One taken from a
// connection's cache (Connection::prepare_cached) goes back there when it is dropped.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind_blob(int index, const void* data, std::size_t size);
  Statement& bind_null(int index);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Advances: true with a row ready, false when done, or the error (also the first bind
  // error, which is reported here so that chains of bind() stay simple).
  Result<bool> step();
  // Runs to completion, ignoring any rows.
  Status run();
  Status reset();

  int column_count() const;
  std::string_view column_name(int column) const;
  bool is_null(int column) const;
  int column_type(int column) const;
  std::int64_t get_int64(int column) const;
  double get_double(int column) const;
  std::string get_text(int column) const;
  std::optional<std::string> get_optional_text(int column) const;
  std::optional<std::int64_t> get_optional_int64(int column) const;
  std::optional<double> get_optional_double(int column) const;
  std::string get_blob(int column) const;

  sqlite3_stmt* raw() const { return stmt_; }
  // Whether dropping it hands it back to its connection's cache rather than finalising it.
  bool is_cached() const { return entry_ != nullptr; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void note_bind(int rc);
  // Finalises the statement, or hands it back to the cache it was lent from.
  void release() noexcept;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int bind_rc_ = 0;  // SQLITE_OK
  // Set while the statement is on loan from a cache: the cache (gone when the connection
  // closed first) and the entry that owns the statement there.
  std::weak_ptr<detail::StatementCache> cache_;
  detail::StatementCacheEntry* entry_ = nullptr;
};

// How many prepared statements a connection's cache keeps: the store's write frame, a timer's
// start and stop and the catalog guard use about twenty on every write, and a cache smaller
// than the statements used in turn drops each one before it comes round again.
inline constexpr std::size_t kStatementCacheCapacity = 32;

// One open database connection, closed when it goes out of scope.
class Connection {
 public:
  enum class Mode { read_write_create, read_write, read_only };

  // extra_flags are further SQLITE_OPEN_* flags (for example SQLITE_OPEN_URI).
  static Result<Connection> open(const std::filesystem::path& path, Mode mode = Mode::read_write_create,
                                 int extra_flags = 0);
  static Result<Connection> open_memory();
  // An in-memory connection on which every statement fails with `reason` as its message (code
  // SQLITE_AUTH): what stands in for a database that could not be opened, so that callers learn
  // why and nothing they write lands in memory and is lost.
  static Result<Connection> open_refusing(std::string reason);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements without parameters.
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // A statement from this connection's cache, keyed by the SQL text: prepared once (as a
  // persistent statement) and lent out; dropping it resets it, clears its bindings and gives
  // it back. A statement on loan is never lent twice: asking again for the same text while it
  // is out (nested use) prepares a separate one. Beyond kStatementCacheCapacity statements the
  // least recently used one is finalised.
  Result<Statement> prepare_cached(std::string_view sql);
  // Runs one statement without parameters through the cache, ignoring any rows.
  Status run_cached(std::string_view sql);
  // The first column of the first row of a query without parameters; nothing without a row.
  Result<std::optional<std::int64_t>> query_int64(std::string_view sql);
  Result<std::optional<std::string>> query_text(std::string_view sql);

  std::int64_t last_insert_rowid() const;
  int changes() const;
  std::int64_t total_changes() const;
  bool in_transaction() const;
  void set_busy_timeout(int milliseconds);

  // The error of the last failed call on this connection.
  SqliteError last_error() const;
  sqlite3* raw() const { return db_; }
  bool is_open() const { return db_ != nullptr; }
  // The error every statement fails with on a refusing connection; nothing on any other.
  std::optional<SqliteError> refusal() const;
  // How many statements the cache keeps now (lent ones included).
  std::size_t cached_statement_count() const;

  // A named on/off switch that SQL on this connection (temporary triggers, for one) reads as
  // the function `name`() giving 1 or 0. It is off when added and is flipped without running a
  // statement, so flipping it writes no row, moves no change count and is not undone by a
  // rollback: whoever switches it on switches it off on every way out. Only the thread that
  // holds the connection flips it. Fails when the function cannot be created.
  Status add_switch(std::string_view name);
  // Fails (SQLITE_MISUSE) when no switch of that name was added to this connection.
  Status set_switch(std::string_view name, bool on);
  bool switch_on(std::string_view name) const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void close() noexcept;
  sqlite3* db_ = nullptr;
  // Set on a refusing connection.
  std::optional<std::string> refusal_reason_;
  // Created with the first cached statement; shared so that a statement outliving the
  // connection can tell that its cache is gone.
  std::shared_ptr<detail::StatementCache> cache_;
  // The switches' states; SQLite owns them and frees them with the handle.
  std::vector<std::pair<std::string, int*>> switches_;
};

// A transaction that rolls back when it is dropped without commit().
class Transaction {
 public:
  enum class Kind { deferred, immediate, exclusive };

  static Result<Transaction> begin(Connection& connection, Kind kind = Kind::immediate);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status commit();
  Status rollback();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_ = nullptr;
};

}  // namespace zarvo_graph::sqlite
