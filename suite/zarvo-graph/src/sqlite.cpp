#include "zarvo_graph/sqlite.hpp"

#include <sqlite3.h>

#include <list>
#include <utility>

namespace zarvo_graph::sqlite {

static_assert(SqliteError::kGenericCode == SQLITE_ERROR);

bool SqliteError::is_busy() const { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }
bool SqliteError::is_constraint() const { return code == SQLITE_CONSTRAINT; }
bool SqliteError::is_corrupt() const { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

namespace detail {

struct StatementCacheEntry {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  bool lent = false;
};

// The statements of one connection, most recently used first. An entry owns its statement
// while it sits here; a lent one is finalised by its borrower should the cache go first.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& entry : entries_) {
      if (!entry.lent) sqlite3_finalize(entry.stmt);
    }
  }

  StatementCacheEntry* find(std::string_view sql) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->sql.size() != sql.size() || it->sql != sql) continue;
      entries_.splice(entries_.begin(), entries_, it);
      return &entries_.front();
    }
    return nullptr;
  }

  StatementCacheEntry& add(std::string_view sql, sqlite3_stmt* stmt) {
    entries_.push_front(StatementCacheEntry{std::string(sql), stmt, true});
    StatementCacheEntry& added = entries_.front();
    trim();
    return added;
  }

  // Finalises the least recently used idle statements beyond the capacity; lent ones wait
  // until they come back.
  void trim() {
    for (auto it = entries_.end(); entries_.size() > kStatementCacheCapacity && it != entries_.begin();) {
      --it;
      if (it->lent) continue;
      sqlite3_finalize(it->stmt);
      it = entries_.erase(it);
    }
  }

  std::size_t size() const { return entries_.size(); }

 private:
  std::list<StatementCacheEntry> entries_;
};

}  // namespace detail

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
      bind_rc_(other.bind_rc_),
      cache_(std::move(other.cache_)),
      entry_(std::exchange(other.entry_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_rc_ = other.bind_rc_;
    cache_ = std::move(other.cache_);
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
  detail::StatementCacheEntry* entry = std::exchange(entry_, nullptr);
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  auto cache = std::exchange(cache_, {}).lock();
  if (!entry || !cache) {
    sqlite3_finalize(stmt);
    return;
  }
  // Reset at once, so that a half-read query holds no read snapshot while it waits.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  entry->lent = false;
  cache->trim();
}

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

namespace {

int refuse_every_action(void*, int, const char*, const char*, const char*, const char*) { return SQLITE_DENY; }

}  // namespace

Result<Connection> Connection::open_refusing(std::string reason) {
  TAVO_ASSIGN_OR_RETURN(auto connection, open_memory());
  // A caller that prepares on the raw handle is turned away too, with SQLite's own text.
  sqlite3_set_authorizer(connection.db_, &refuse_every_action, nullptr);
  connection.refusal_reason_ = std::move(reason);
  return connection;
}

std::optional<SqliteError> Connection::refusal() const {
  if (!refusal_reason_) return std::nullopt;
  return SqliteError{SQLITE_AUTH, SQLITE_AUTH, *refusal_reason_};
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      refusal_reason_(std::exchange(other.refusal_reason_, std::nullopt)),
      cache_(std::move(other.cache_)),
      switches_(std::exchange(other.switches_, {})) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    refusal_reason_ = std::exchange(other.refusal_reason_, std::nullopt);
    cache_ = std::move(other.cache_);
    switches_ = std::exchange(other.switches_, {});
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // The cached statements go first; a lent one finalises itself later, and SQLite keeps the
  // handle until then.
  cache_.reset();
  switches_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  refusal_reason_.reset();
}

Status Connection::exec(std::string_view sql) {
  if (auto refused = refusal()) return tavo_core::err(std::move(*refused));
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
  // Before SQLite sees the text, which may name tables the empty stand-in lacks.
  if (auto refused = refusal()) return tavo_core::err(std::move(*refused));
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return tavo_core::err(error_of(db_, rc));
  return Statement(db_, stmt);
}

Result<Statement> Connection::prepare_cached(std::string_view sql) {
  if (auto refused = refusal()) return tavo_core::err(std::move(*refused));
  if (!cache_) cache_ = std::make_shared<detail::StatementCache>();
  detail::StatementCacheEntry* entry = cache_->find(sql);
  // Nested use of the same text: the cached one is busy, so this use gets its own.
  if (entry && entry->lent) return prepare(sql);
  if (!entry) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK) return tavo_core::err(error_of(db_, rc));
    if (!stmt) return Statement(db_, nullptr);  // only white space or comments: nothing to keep
    entry = &cache_->add(sql, stmt);
  }
  entry->lent = true;
  Statement statement(db_, entry->stmt);
  statement.cache_ = cache_;
  statement.entry_ = entry;
  return statement;
}

Status Connection::run_cached(std::string_view sql) {
  TAVO_ASSIGN_OR_RETURN(auto statement, prepare_cached(sql));
  return statement.run();
}

namespace {

void read_switch(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_int(context, *static_cast<const int*>(sqlite3_user_data(context)));
}

void free_switch(void* state) { delete static_cast<int*>(state); }

}  // namespace

Status Connection::add_switch(std::string_view name) {
  const std::string text(name);
  auto* state = new int(0);
  // On failure SQLite frees the state through free_switch.
  const int rc = sqlite3_create_function_v2(db_, text.c_str(), 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, state, read_switch,
                                            nullptr, nullptr, free_switch);
  if (rc != SQLITE_OK) return tavo_core::err(error_of(db_, rc));
  std::erase_if(switches_, [&](const auto& known) { return known.first == text; });  // replaced: freed by SQLite
  switches_.emplace_back(text, state);
  return tavo_core::ok;
}

Status Connection::set_switch(std::string_view name, bool on) {
  for (auto& [known, state] : switches_) {
    if (known != name) continue;
    *state = on ? 1 : 0;
    return tavo_core::ok;
  }
  return tavo_core::err(SqliteError{SQLITE_MISUSE, SQLITE_MISUSE, "no switch " + std::string(name) + " on this connection"});
}

bool Connection::switch_on(std::string_view name) const {
  for (const auto& [known, state] : switches_) {
    if (known == name) return *state != 0;
  }
  return false;
}

std::size_t Connection::cached_statement_count() const { return cache_ ? cache_->size() : 0; }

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
SqliteError Connection::last_error() const {
  if (auto refused = refusal()) return *refused;
  return error_of(db_, sqlite3_errcode(db_));
}

Result<Transaction> Transaction::begin(Connection& connection, Kind kind) {
  const char* sql = kind == Kind::immediate   ? "BEGIN IMMEDIATE"
                    : kind == Kind::exclusive ? "BEGIN EXCLUSIVE"
                                              : "BEGIN";
  // Every write begins and ends this way: the three statements stay prepared.
  TAVO_TRY(connection.run_cached(sql));
  return Transaction(&connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_) (void)rollback();
}

Status Transaction::commit() {
  if (!connection_) return tavo_core::ok;
  auto status = connection_->run_cached("COMMIT");
  if (status) connection_ = nullptr;
  return status;
}

Status Transaction::rollback() {
  if (!connection_) return tavo_core::ok;
  Connection* c = std::exchange(connection_, nullptr);
  if (!c->in_transaction()) return tavo_core::ok;
  return c->run_cached("ROLLBACK");
}

}  // namespace zarvo_graph::sqlite
