#include "zarvo_graph/sqlite.hpp"

#include <utility>

namespace zarvo_graph::sqlite {

namespace {

SqliteError error_of(sqlite3* db, int rc) {
  SqliteError e;
  e.code = rc & 0xff;
  e.extended_code = db ? sqlite3_extended_errcode(db) : rc;
  e.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return e;
}

}  // namespace

std::string_view column_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      bind_rc_(other.bind_rc_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_rc_ = other.bind_rc_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) bind_rc_ = rc;
}

Statement& Statement::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  note_bind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  note_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  note_bind(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind_null(int index) {
  note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

Result<bool> Statement::step() {
  if (bind_rc_ != SQLITE_OK) return tavo_core::err(error_of(db_, bind_rc_));
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return tavo_core::err(error_of(db_, rc));
}

Status Statement::run() {
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, step());
    if (!more) return tavo_core::ok;
  }
}

Status Statement::reset() {
  const int rc = sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_rc_ = SQLITE_OK;
  if (rc != SQLITE_OK) return tavo_core::err(error_of(db_, rc));
  return tavo_core::ok;
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
std::string_view Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name ? std::string_view(name) : std::string_view();
}
bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }
std::int64_t Statement::get_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::get_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::get_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::get_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_text(column);
}

std::optional<std::int64_t> Statement::get_optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_int64(column);
}

std::optional<double> Statement::get_optional_double(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_double(column);
}

std::string Statement::get_blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (!data) return {};
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<Connection> Connection::open(const std::filesystem::path& path, Mode mode, int extra_flags) {
  int flags = SQLITE_OPEN_NOMUTEX | extra_flags;
  switch (mode) {
    case Mode::read_write_create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::read_write: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::read_only: flags |= SQLITE_OPEN_READONLY; break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    SqliteError e = error_of(db, rc);
    sqlite3_close(db);
    return tavo_core::err(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Result<Connection> Connection::open_memory() { return open(":memory:"); }

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Status Connection::exec(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    SqliteError e = error_of(db_, rc);
    if (message) e.message = message;
    sqlite3_free(message);
    return tavo_core::err(std::move(e));
  }
  return tavo_core::ok;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return tavo_core::err(error_of(db_, rc));
  return Statement(db_, stmt);
}

Result<std::optional<std::int64_t>> Connection::query_int64(std::string_view sql) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, prepare(sql));
  TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
  if (!row) return std::optional<std::int64_t>();
  return stmt.get_optional_int64(0);
}

Result<std::optional<std::string>> Connection::query_text(std::string_view sql) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, prepare(sql));
  TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
  if (!row) return std::optional<std::string>();
  return stmt.get_optional_text(0);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
void Connection::set_busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }
SqliteError Connection::last_error() const { return error_of(db_, sqlite3_errcode(db_)); }

Result<Transaction> Transaction::begin(Connection& connection, Kind kind) {
  const char* sql = kind == Kind::immediate   ? "BEGIN IMMEDIATE"
                    : kind == Kind::exclusive ? "BEGIN EXCLUSIVE"
                                              : "BEGIN";
  TAVO_TRY(connection.exec(sql));
  return Transaction(&connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_) (void)rollback();
}

Status Transaction::commit() {
  if (!connection_) return tavo_core::ok;
  auto status = connection_->exec("COMMIT");
  if (status) connection_ = nullptr;
  return status;
}

Status Transaction::rollback() {
  if (!connection_) return tavo_core::ok;
  Connection* c = std::exchange(connection_, nullptr);
  if (!c->in_transaction()) return tavo_core::ok;
  return c->exec("ROLLBACK");
}

}  // namespace zarvo_graph::sqlite
