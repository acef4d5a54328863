// The report's inputs read for what the report uses. The general gathering (StoreReportSource
// with gather_report_inputs) maps every entry in full and keeps them all, the whole table twice
// over with the range queries. This reader walks the entries once, reading only the columns the
// report uses and in place where it can, in the table's own order when every start is in the
// store's own form and by the start time index otherwise. Full records are kept only for the budget
// projects, whose rows are made from the entries themselves; the range's and the comparison's
// entries are kept as the few figures the report takes of each, and the billable stopped
// entries as the items of the report's tally. Everything is put in the order the store's
// queries give, so every figure is summed as in the general gathering.

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rows.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/report_rows.hpp"
#include "tavo_storage/report_store.hpp"

namespace tavo_storage {

namespace {

namespace sqlite = zarvo_graph::sqlite;
namespace rp = tavo_core::calc::report_periods;
namespace report = tavo_core::calc::report;
namespace report_timeline = tavo_core::calc::report_timeline;
using tavo_core::Instant;
using tavo_core::TimeEntry;
using tavo_core::calc::report_timeline::ReportEntry;

// The fields of an entry that building the report reads; the row id finds the whole row again
// when one of the fields does not read.
constexpr std::string_view kColumns =
    "SELECT rowid, client_id, project_id, start_time, duration, is_running, billable, zg_invoice_ref, "
    "frozen_earnings FROM time_entry";
// The same with the id, which the kept rows are found by when a write names it.
constexpr std::string_view kColumnsWithId =
    "SELECT rowid, client_id, project_id, start_time, duration, is_running, billable, zg_invoice_ref, "
    "frozen_earnings, id FROM time_entry";
enum Column { kRowid, kClient, kProject, kStart, kDuration, kRunning, kBillable, kInvoice, kFrozen, kId };

// A text column read in place; NULL gives nothing. The view lasts until the next step.
struct TextCell {
  bool ok = true;
  std::optional<std::string_view> text;
};

TextCell text_cell(const sqlite::Statement& row, int column) {
  const int type = row.column_type(column);
  if (type == SQLITE_NULL) return {};
  if (type != SQLITE_TEXT) return TextCell{false, std::nullopt};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), column));
  const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(row.raw(), column)));
  return TextCell{true, text};
}

void assign(std::optional<std::string>& field, const std::optional<std::string_view>& text) {
  if (!text) {
    field.reset();
  } else if (field) {
    field->assign(*text);  // the row's buffer is reused
  } else {
    field.emplace(*text);
  }
}

// The report's fields of the current row, read into one record that every row reuses.
class RowReader {
 public:
  explicit RowReader(sqlite::Connection& db) : db_(db) {}

  // The row's fields, or the row mapper's failure for the whole row.
  StoreStatus read(const sqlite::Statement& row) {
    const TextCell start = text_cell(row, kStart);
    start_view_ = start.text;
    if (start.ok && read_in_place(row, start.text)) return tavo_core::ok;
    // Rare: a value that does not read, or a duration outside 32 bits. The row mapper decides,
    // giving the record (the duration absent, with its warning) or the failure of the full reading.
    auto again = db_.prepare("SELECT " + std::string(rows::ENTRY_COLUMNS) + " FROM time_entry WHERE rowid = ?1");
    if (!again) return tavo_core::err(StoreError(again.error()));
    again->bind(1, row.get_int64(kRowid));
    auto found = again->step();
    if (!found) return tavo_core::err(StoreError(found.error()));
    if (!*found) return tavo_core::err(StoreError(sqlite::SqliteError{SQLITE_ERROR, SQLITE_ERROR, "row vanished"}));
    auto mapped = rows::map_entry_row(*again);
    if (!mapped) return tavo_core::err(StoreError(mapped.error()));
    entry_.client_id = std::move(mapped->client_id);
    entry_.project_id = std::move(mapped->project_id);
    entry_.start_time = mapped->start_time;
    entry_.duration = mapped->duration;
    entry_.is_running = mapped->is_running;
    entry_.billable = mapped->billable;
    entry_.zg_invoice_ref = std::move(mapped->zg_invoice_ref);
    entry_.frozen_earnings = mapped->frozen_earnings;
    start_in_store_form_ = start.text && tavo_core::parse_store_timestamp(*start.text);
    return tavo_core::ok;
  }

  const TimeEntry& entry() const { return entry_; }
  // The start time as stored, compared with a range's bounds as SQL compares texts.
  const std::optional<std::string_view>& start_text() const { return start_view_; }
  // Whether the start is NULL or in the store's own form, whose texts order as their instants.
  bool start_orders_by_instant() const { return !start_view_ || start_in_store_form_; }

 private:
  bool read_in_place(const sqlite::Statement& row, const std::optional<std::string_view>& start) {
    const TextCell client = text_cell(row, kClient);
    const TextCell project = text_cell(row, kProject);
    const TextCell invoice = text_cell(row, kInvoice);
    for (const TextCell* cell : {&client, &project, &invoice}) {
      if (!cell->ok || (cell->text && !tavo_core::unicode::is_valid_utf8(*cell->text))) return false;
    }
    if (row.column_type(kDuration) != SQLITE_INTEGER || row.column_type(kRunning) != SQLITE_INTEGER ||
        row.column_type(kBillable) != SQLITE_INTEGER) {
      return false;
    }
    const int frozen_type = row.column_type(kFrozen);
    if (frozen_type != SQLITE_NULL && frozen_type != SQLITE_FLOAT && frozen_type != SQLITE_INTEGER) return false;
    const std::int64_t duration = row.get_int64(kDuration);
    if (duration < std::numeric_limits<std::int32_t>::min() || duration > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    entry_.start_time.reset();
    start_in_store_form_ = false;
    if (start) {
      // Nearly every start is in the store's own form, which is plain ASCII.
      entry_.start_time = tavo_core::parse_store_timestamp(*start);
      start_in_store_form_ = entry_.start_time.has_value();
      if (!entry_.start_time) {
        if (!tavo_core::unicode::is_valid_utf8(*start)) return false;
        entry_.start_time = tavo_core::parse_db_timestamp(*start);
      }
    }
    assign(entry_.client_id, client.text);
    assign(entry_.project_id, project.text);
    assign(entry_.zg_invoice_ref, invoice.text);
    entry_.duration = static_cast<std::int32_t>(duration);
    entry_.is_running = row.get_int64(kRunning) != 0;
    entry_.billable = row.get_int64(kBillable) != 0;
    entry_.frozen_earnings =
        frozen_type == SQLITE_NULL ? std::nullopt : std::optional<double>(row.get_double(kFrozen));
    return true;
  }

  sqlite::Connection& db_;
  TimeEntry entry_;
  std::optional<std::string_view> start_view_;
  bool start_in_store_form_ = false;
};

// Which entries a range takes, as report_entries reads it: with both bounds the start texts
// between the bound texts (the range query compares texts), which the newest-first walk meets
// as one run, so reversing it gives the range query's order; otherwise every entry, bounded and
// sorted as the general gathering does it (inputs::within_bounds).
// The order of a walk over the entries. The list of all entries is newest start first (by the
// start time index, equal texts by row id descending). The table's own order (by row id) reads
// no index and finds no row twice; when every start is in the store's own form (or NULL), the
// start time order is that order sorted stably by instant, and nearly always it is that order
// already, entries being stored as they are made. A walk in table order gives up at the first
// start in another form.
enum class Walk { table_order, newest_first };

class RangeTest {
 public:
  explicit RangeTest(const rp::DateRange& range) : range_(range) {
    if (range.start && range.end) {
      texts_.emplace(tavo_core::format_db_timestamp(*range.start), tavo_core::format_db_timestamp(*range.end));
    }
  }
  bool contains(const std::optional<std::string_view>& start_text) const {
    if (!texts_) return true;  // within_bounds decides
    return start_text && *start_text >= texts_->first && *start_text < texts_->second;
  }
  // The entries met, put in the order report_entries gives them: the range query's (oldest
  // first), or the list of all entries (newest first) bounded and sorted stably by instant.
  void finish(std::vector<ReportEntry>& met, Walk walk) const {
    if (texts_) {
      if (walk == Walk::newest_first) std::reverse(met.begin(), met.end());
      return;
    }
    if (walk == Walk::table_order) std::reverse(met.begin(), met.end());
    rp::inputs::keep_within_bounds(met, range_.start, range_.end,
                                   [](const ReportEntry& e) -> const std::optional<Instant>& { return e.start; });
  }
  // The bound texts when both bounds are given.
  const std::optional<std::pair<std::string, std::string>>& texts() const { return texts_; }

 private:
  rp::DateRange range_;
  std::optional<std::pair<std::string, std::string>> texts_;
};

// SQLite's NOCASE collation, by which a project's entries are found: equal but for the case of
// ASCII letters.
bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether the starts, NULL first, never go down along the walk so far.
class AscendingStarts {
 public:
  void next(const std::optional<Instant>& start) {
    if (last_ && (!start || *start < *last_)) ascending_ = false;
    if (start) last_ = start;
  }
  bool ascending() const { return ascending_; }

 private:
  std::optional<Instant> last_;
  bool ascending_ = true;
};

// Records met in table order put in start order, oldest first; equal starts keep the table's
// order, as equal texts keep the row id order.
template <class Record, class StartOf>
void sort_by_start(std::vector<Record>& records, StartOf start_of) {
  std::stable_sort(records.begin(), records.end(),
                   [&](const Record& a, const Record& b) { return start_of(a) < start_of(b); });
}

// What the walk reads, shared by both orders.
struct Reading {
  const rp::ReportQuery& query;
  const RangeTest& in_range;
  const std::optional<RangeTest>& in_compare;
  const std::vector<tavo_core::Project>& candidates;
  const tavo_core::calc::calendar::Calendar& calendar;
  Instant now;
  const tavo_core::calc::earnings::EarningsContext& context;
};

// The rows of the table read from the store: a count answered by the indexes, one scan in
// either order, each row read into one record that every row reuses.
class StoreRows {
 public:
  explicit StoreRows(sqlite::Connection& db) : db_(db), row_(db) {}

  // How many rows the range can take at most, from the start time index.
  StoreResult<std::int64_t> count(const RangeTest& range) {
    const auto& texts = range.texts();
    TAVO_ASSIGN_OR_RETURN(auto statement,
                          db_.prepare(texts ? "SELECT count(*) FROM time_entry WHERE start_time >= ?1 AND start_time < ?2"
                                            : "SELECT count(*) FROM time_entry"));
    if (texts) statement.bind(1, texts->first).bind(2, texts->second);
    TAVO_ASSIGN_OR_RETURN(const bool more, statement.step());
    return more ? statement.get_int64(0) : 0;
  }
  StoreResult<std::int64_t> count_of_project(const std::string& project_id) {
    TAVO_ASSIGN_OR_RETURN(auto count, db_.prepare("SELECT count(*) FROM time_entry WHERE project_id = ?1"));
    count.bind(1, project_id);
    TAVO_ASSIGN_OR_RETURN(const bool counted, count.step());
    return counted ? count.get_int64(0) : 0;
  }
  StoreResult<std::int64_t> count_all() {
    TAVO_ASSIGN_OR_RETURN(auto count, db_.prepare("SELECT count(*) FROM time_entry"));
    TAVO_ASSIGN_OR_RETURN(const bool counted, count.step());
    return counted ? count.get_int64(0) : 0;
  }
  StoreStatus begin(Walk walk) {
    TAVO_ASSIGN_OR_RETURN(auto scan, db_.prepare(std::string(kColumns) + (walk == Walk::table_order
                                                                              ? " ORDER BY rowid"
                                                                              : " ORDER BY start_time DESC")));
    scan_.emplace(std::move(scan));
    return tavo_core::ok;
  }
  StoreResult<bool> next() {
    TAVO_ASSIGN_OR_RETURN(const bool more, scan_->step());
    if (!more) return false;
    TAVO_TRY(row_.read(*scan_));
    return true;
  }
  const RowReader& row() const { return row_; }

 private:
  sqlite::Connection& db_;
  std::optional<sqlite::Statement> scan_;
  RowReader row_;
};

// One walk; nothing when a walk in table order meets a row out of its order.
template <class Rows>
StoreResult<std::optional<report::TalliedReportInputs>> walk_entries(Rows& rows, const Reading& r, Walk walk) {
  // The kept lists are reserved from counts the indexes answer, so none grows by copying itself.
  report::TalliedReportInputs in;
  TAVO_ASSIGN_OR_RETURN(const auto range_rows, rows.count(r.in_range));
  in.entries.reserve(static_cast<std::size_t>(range_rows));
  std::vector<ReportEntry> previous_entries;
  if (r.in_compare) {
    TAVO_ASSIGN_OR_RETURN(const auto compare_rows, rows.count(*r.in_compare));
    previous_entries.reserve(static_cast<std::size_t>(compare_rows));
  }
  in.budget_projects.reserve(r.candidates.size());
  for (const auto& project : r.candidates) {
    TAVO_ASSIGN_OR_RETURN(const auto count, rows.count_of_project(project.id));
    rp::BudgetProject budget{project, {}};
    budget.entries.reserve(static_cast<std::size_t>(count));
    in.budget_projects.push_back(std::move(budget));
  }
  report::BillableTally billable(r.context, r.calendar, r.now);
  // In table order the billable entries wait to be added newest first. Reserved for every row:
  // room never written takes no memory.
  std::vector<report::BillableTally::Item> billable_items;
  if (walk == Walk::table_order) {
    TAVO_ASSIGN_OR_RETURN(const auto count, rows.count_all());
    billable_items.reserve(static_cast<std::size_t>(count));
  }

  TAVO_TRY(rows.begin(walk));
  AscendingStarts ascending;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(const bool more, rows.next());
    if (!more) break;
    const auto& row = rows.row();
    if (walk == Walk::table_order) {
      if (!row.start_orders_by_instant()) return std::optional<report::TalliedReportInputs>();
      ascending.next(row.entry().start_time);
    }
    const TimeEntry& e = row.entry();
    const bool of_client = rp::inputs::of_client(
        e.client_id ? std::optional<std::string_view>(*e.client_id) : std::nullopt, r.query.client_id);
    // The range's and the comparison's entries count only when their client resolves.
    if (of_client && r.in_range.contains(row.start_text())) {
      if (auto entry = report_timeline::report_entry(e, r.context, r.now)) in.entries.push_back(*entry);
    }
    if (of_client && r.in_compare && r.in_compare->contains(row.start_text())) {
      if (auto entry = report_timeline::report_entry(e, r.context, r.now)) previous_entries.push_back(*entry);
    }
    if (e.project_id) {
      // Projects with a budget are few; the ids' first letters mostly tell them apart.
      for (auto& budget : in.budget_projects) {
        if (equal_nocase(*e.project_id, budget.project.id)) {
          budget.entries.push_back(e);
          break;  // ids equal under NOCASE are one project: the id is the key
        }
      }
    }
    // The billable stopped entries, of every client and all time.
    if (e.billable && !e.is_running) {
      if (walk == Walk::newest_first) {
        if (auto item = billable.item_of(e)) {
          billable.add(*item);
          billable_items.push_back(*item);
        }
      } else if (auto item = billable.item_of(e)) {
        billable_items.push_back(*item);
      }
    }
  }

  if (walk == Walk::table_order && !ascending.ascending()) {
    // Entries stored out of the order of their starts (one added afterwards for an earlier
    // day, say): into start order first, then as if the table held them so.
    auto report_start = [](const ReportEntry& e) -> const std::optional<Instant>& { return e.start; };
    sort_by_start(in.entries, report_start);
    sort_by_start(previous_entries, report_start);
    for (auto& budget : in.budget_projects) {
      sort_by_start(budget.entries, [](const TimeEntry& e) -> const std::optional<Instant>& { return e.start_time; });
    }
    sort_by_start(billable_items, [](const report::BillableTally::Item& i) -> const Instant& { return i.start; });
  }
  r.in_range.finish(in.entries, walk);
  if (r.in_compare) {
    r.in_compare->finish(previous_entries, walk);
    in.previous_kpis = report::kpis_of(previous_entries);
  }
  if (walk == Walk::table_order) {
    // A project's entries newest first, as project_entries gives them.
    for (auto& budget : in.budget_projects) std::reverse(budget.entries.begin(), budget.entries.end());
    for (auto item = billable_items.rbegin(); item != billable_items.rend(); ++item) billable.add(*item);
    std::reverse(billable_items.begin(), billable_items.end());  // in the order added
  }
  in.billable_items = std::move(billable_items);
  in.billable = std::move(billable).finish();
  return std::optional<report::TalliedReportInputs>(std::move(in));
}

// Entry ids compare without ASCII case, as the store's do; a kept row is found by the hash of
// its id so, and every row a hash finds is read again, so that two ids of one hash do no harm.
std::uint64_t id_key(std::string_view id) {
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (char c : id) {
    hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The rowids and ids of the entry rows written on the store's connection since the rows were
// last brought up to date; the triggers add to it on the writing thread, under the connection
// lock.
struct WriteLog {
  // More than this many and the whole table is read again, which is then as quick.
  static constexpr std::size_t kMaxLogged = 4096;
  std::mutex mutex;
  std::vector<std::int64_t> rowids;
  std::vector<std::uint64_t> id_keys;
  bool overflow = false;

  void note(std::int64_t rowid, std::uint64_t key) {
    std::lock_guard lock(mutex);
    if (overflow) return;
    if (rowids.size() >= kMaxLogged) {
      overflow = true;
      rowids = {};
      id_keys = {};
      return;
    }
    rowids.push_back(rowid);
    id_keys.push_back(key);
  }
};

// The trigger function: (rowid, id) of a row written.
void note_written(sqlite3_context* context, int, sqlite3_value** values) {
  auto* log = static_cast<std::shared_ptr<WriteLog>*>(sqlite3_user_data(context));
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
  const std::string_view id = text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[1])))
                                   : std::string_view();
  (*log)->note(sqlite3_value_int64(values[0]), id_key(id));
  sqlite3_result_null(context);
}

// One kept row: the fields RowReader gives, the stored start when it is in the store's own form,
// and the texts as positions in the kept texts (0 for NULL).
struct LeanRow {
  enum Flag : std::uint8_t {
    kHasStart = 1,      // start_time read
    kStartText = 2,     // start_text holds the stored start
    kOddStart = 4,      // a start in neither the store's form nor NULL: the table is walked instead
    kHasDuration = 8,
    kRunning = 16,
    kBillable = 32,
    kHasFrozen = 64,
  };
  std::int64_t rowid = 0;
  std::uint64_t id_key = 0;
  double frozen = 0;
  Instant start;
  std::int32_t duration = 0;
  std::uint32_t client = 0;
  std::uint32_t project = 0;
  std::uint32_t invoice = 0;
  std::array<char, 23> start_text{};
  std::uint8_t flags = 0;
  bool has(Flag flag) const { return (flags & flag) != 0; }
};

constexpr std::size_t kStoreFormLength = 23;  // "YYYY-MM-DD HH:MM:SS.mmm"

}  // namespace

struct ReportRows::Kept {
  std::mutex mutex;  // the rows; taken after the connection lock, never before it
  int number = 0;    // names this cache's trigger function and triggers
  std::shared_ptr<WriteLog> log = std::make_shared<WriteLog>();
  const sqlite3* connection = nullptr;  // the log is installed there
  bool ready = false;
  std::int64_t data_version = 0;
  std::int64_t schema_version = 0;
  std::vector<LeanRow> rows;  // by rowid
  std::size_t odd = 0;        // rows with kOddStart
  // The texts the rows name, each once; the map's nodes keep the texts where they are.
  std::unordered_map<std::string, std::uint32_t> text_position;
  std::vector<const std::string*> texts;  // position - 1

  std::uint32_t intern(const std::optional<std::string>& text) {
    if (!text) return 0;
    auto [at, added] = text_position.try_emplace(*text, static_cast<std::uint32_t>(texts.size() + 1));
    if (added) texts.push_back(&at->first);
    return at->second;
  }
  std::optional<std::string_view> text(std::uint32_t position) const {
    if (position == 0) return std::nullopt;
    return std::string_view(*texts[position - 1]);
  }
  std::string name(std::string_view what) const { return fmt::format("tavo_report_rows_{}_{}", number, what); }

  LeanRow lean_row(const RowReader& reader, std::int64_t rowid, std::string_view id) {
    const TimeEntry& e = reader.entry();
    LeanRow row;
    row.rowid = rowid;
    row.id_key = id_key(id);
    std::uint8_t flags = 0;
    if (e.start_time) {
      flags |= LeanRow::kHasStart;
      row.start = *e.start_time;
    }
    if (!reader.start_orders_by_instant()) {
      flags |= LeanRow::kOddStart;
    } else if (const auto& text = reader.start_text()) {
      if (text->size() == kStoreFormLength) {
        std::copy(text->begin(), text->end(), row.start_text.begin());
        flags |= LeanRow::kStartText;
      } else {
        flags |= LeanRow::kOddStart;  // not seen: the store's form has this length
      }
    }
    if (e.duration) {
      flags |= LeanRow::kHasDuration;
      row.duration = *e.duration;
    }
    if (e.is_running) flags |= LeanRow::kRunning;
    if (e.billable) flags |= LeanRow::kBillable;
    if (e.frozen_earnings) {
      flags |= LeanRow::kHasFrozen;
      row.frozen = *e.frozen_earnings;
    }
    row.flags = flags;
    row.client = intern(e.client_id);
    row.project = intern(e.project_id);
    row.invoice = intern(e.zg_invoice_ref);
    return row;
  }

  void clear() {
    rows = {};
    odd = 0;
    text_position.clear();
    texts.clear();
  }

  // Puts the row in its place by rowid, over the one it replaces.
  void put(LeanRow row) {
    auto at = std::lower_bound(rows.begin(), rows.end(), row.rowid,
                               [](const LeanRow& r, std::int64_t rowid) { return r.rowid < rowid; });
    if (row.has(LeanRow::kOddStart)) ++odd;
    if (at != rows.end() && at->rowid == row.rowid) {
      if (at->has(LeanRow::kOddStart)) --odd;
      *at = row;
    } else {
      rows.insert(at, row);
    }
  }
  void remove(std::int64_t rowid) {
    auto at = std::lower_bound(rows.begin(), rows.end(), rowid,
                               [](const LeanRow& r, std::int64_t id) { return r.rowid < id; });
    if (at == rows.end() || at->rowid != rowid) return;
    if (at->has(LeanRow::kOddStart)) --odd;
    rows.erase(at);
  }
};

namespace {

using Kept = ReportRows::Kept;

StoreResult<std::int64_t> pragma_value(sqlite::Connection& db, std::string_view pragma) {
  TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare_cached(pragma));
  TAVO_ASSIGN_OR_RETURN(const bool row, statement.step());
  return row ? statement.get_int64(0) : 0;
}

// The trigger function and the three triggers of this cache, on this connection.
StoreStatus install_log(sqlite::Connection& db, Kept& kept) {
  const std::string function = kept.name("written");
  auto* held = new std::shared_ptr<WriteLog>(kept.log);
  // On failure SQLite frees `held` itself.
  const int rc = sqlite3_create_function_v2(
      db.raw(), function.c_str(), 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, held, note_written, nullptr, nullptr,
      [](void* p) { delete static_cast<std::shared_ptr<WriteLog>*>(p); });
  if (rc != SQLITE_OK) {
    return tavo_core::err(StoreError(sqlite::SqliteError{rc, sqlite3_extended_errcode(db.raw()), sqlite3_errmsg(db.raw())}));
  }
  // Built from this cache's number only.
  TAVO_TRY(db.exec(fmt::format("CREATE TEMP TRIGGER IF NOT EXISTS {0} AFTER INSERT ON main.time_entry BEGIN "
                               "SELECT {3}(NEW.rowid, NEW.id); END;"
                               "CREATE TEMP TRIGGER IF NOT EXISTS {1} AFTER UPDATE ON main.time_entry BEGIN "
                               "SELECT {3}(OLD.rowid, OLD.id); SELECT {3}(NEW.rowid, NEW.id); END;"
                               "CREATE TEMP TRIGGER IF NOT EXISTS {2} AFTER DELETE ON main.time_entry BEGIN "
                               "SELECT {3}(OLD.rowid, OLD.id); END;",
                               kept.name("insert"), kept.name("update"), kept.name("delete"), function)));
  kept.connection = db.raw();
  return tavo_core::ok;
}

// Whether this connection carries the cache's triggers: a connection opened anew has none.
StoreResult<bool> log_installed(sqlite::Connection& db, const Kept& kept) {
  if (kept.connection != db.raw()) return false;
  TAVO_ASSIGN_OR_RETURN(auto statement, db.prepare_cached("SELECT count(*) FROM temp.sqlite_master WHERE type = "
                                                          "'trigger' AND name IN (?1, ?2, ?3)"));
  statement.bind(1, kept.name("insert")).bind(2, kept.name("update")).bind(3, kept.name("delete"));
  TAVO_ASSIGN_OR_RETURN(const bool row, statement.step());
  return row && statement.get_int64(0) == 3;
}

std::string_view id_text(const sqlite::Statement& row) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), kId));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(row.raw(), kId)))
              : std::string_view();
}

StoreStatus read_all(sqlite::Connection& db, Kept& kept) {
  kept.clear();
  TAVO_ASSIGN_OR_RETURN(const auto count, StoreRows(db).count_all());
  kept.rows.reserve(static_cast<std::size_t>(count));
  TAVO_ASSIGN_OR_RETURN(auto scan, db.prepare(std::string(kColumnsWithId) + " ORDER BY rowid"));
  RowReader reader(db);
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(const bool more, scan.step());
    if (!more) break;
    TAVO_TRY(reader.read(scan));
    // Rowids ascend, so each row goes at the end.
    LeanRow row = kept.lean_row(reader, scan.get_int64(kRowid), id_text(scan));
    if (row.has(LeanRow::kOddStart)) ++kept.odd;
    kept.rows.push_back(row);
  }
  return tavo_core::ok;
}

// Reads again the rows the log names, by rowid and by id (a row replaced under its id leaves
// no rowid of its own in the log).
StoreStatus apply_log(sqlite::Connection& db, Kept& kept, std::vector<std::int64_t> rowids,
                      std::vector<std::uint64_t> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (const auto& row : kept.rows) {
    if (std::binary_search(keys.begin(), keys.end(), row.id_key)) rowids.push_back(row.rowid);
  }
  std::sort(rowids.begin(), rowids.end());
  rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
  TAVO_ASSIGN_OR_RETURN(auto again, db.prepare_cached(std::string(kColumnsWithId) + " WHERE rowid = ?1"));
  RowReader reader(db);
  for (const std::int64_t rowid : rowids) {
    TAVO_TRY(again.reset());
    again.bind(1, rowid);
    TAVO_ASSIGN_OR_RETURN(const bool found, again.step());
    if (!found) {
      kept.remove(rowid);
      continue;
    }
    TAVO_TRY(reader.read(again));
    kept.put(kept.lean_row(reader, rowid, id_text(again)));
  }
  return tavo_core::ok;
}

// Brings the kept rows up to what this connection's read transaction sees; the caller holds the
// connection lock and the kept rows' mutex. On failure nothing kept is used until a whole read.
StoreStatus bring_up_to_date(sqlite::Connection& db, Kept& kept) {
  TAVO_ASSIGN_OR_RETURN(const bool installed, log_installed(db, kept));
  if (!installed) {
    kept.ready = false;
    TAVO_TRY(install_log(db, kept));
  }
  TAVO_ASSIGN_OR_RETURN(const auto data_version, pragma_value(db, "PRAGMA data_version"));
  TAVO_ASSIGN_OR_RETURN(const auto schema_version, pragma_value(db, "PRAGMA schema_version"));
  std::vector<std::int64_t> rowids;
  std::vector<std::uint64_t> keys;
  bool overflow = false;
  {
    // No write runs on the connection while its lock is held, so the log is complete.
    std::lock_guard lock(kept.log->mutex);
    rowids.swap(kept.log->rowids);
    keys.swap(kept.log->id_keys);
    overflow = std::exchange(kept.log->overflow, false);
  }
  const bool whole = !kept.ready || overflow || data_version != kept.data_version ||
                     schema_version != kept.schema_version;
  kept.ready = false;
  if (whole) {
    TAVO_TRY(read_all(db, kept));
  } else if (!rowids.empty()) {
    TAVO_TRY(apply_log(db, kept, std::move(rowids), std::move(keys)));
  }
  kept.data_version = data_version;
  kept.schema_version = schema_version;
  kept.ready = true;
  return tavo_core::ok;
}

std::optional<std::string_view> stored_start(const LeanRow& row) {
  if (!row.has(LeanRow::kStartText)) return std::nullopt;
  return std::string_view(row.start_text.data(), row.start_text.size());
}

// The kept rows in rowid order, as StoreRows gives the table in its own order.
class KeptRows {
 public:
  explicit KeptRows(const Kept& kept) : kept_(kept) {}

  StoreResult<std::int64_t> count(const RangeTest& range) {
    if (!range.texts()) return static_cast<std::int64_t>(kept_.rows.size());
    std::int64_t n = 0;
    for (const auto& row : kept_.rows) n += range.contains(stored_start(row)) ? 1 : 0;
    return n;
  }
  StoreResult<std::int64_t> count_of_project(const std::string& project_id) {
    std::int64_t n = 0;
    for (const auto& row : kept_.rows) {
      const auto project = kept_.text(row.project);
      n += project && equal_nocase(*project, project_id) ? 1 : 0;
    }
    return n;
  }
  StoreResult<std::int64_t> count_all() { return static_cast<std::int64_t>(kept_.rows.size()); }
  StoreStatus begin(Walk) {
    next_ = 0;
    return tavo_core::ok;
  }
  StoreResult<bool> next() {
    if (next_ == kept_.rows.size()) return false;
    row_.load(kept_.rows[next_++], kept_);
    return true;
  }

  // The row's fields in one record that every row reuses, as RowReader gives them.
  class Row {
   public:
    void load(const LeanRow& row, const Kept& kept) {
      assign(entry_.client_id, kept.text(row.client));
      assign(entry_.project_id, kept.text(row.project));
      assign(entry_.zg_invoice_ref, kept.text(row.invoice));
      entry_.start_time = row.has(LeanRow::kHasStart) ? std::optional<Instant>(row.start) : std::nullopt;
      entry_.duration = row.has(LeanRow::kHasDuration) ? std::optional<std::int32_t>(row.duration) : std::nullopt;
      entry_.is_running = row.has(LeanRow::kRunning);
      entry_.billable = row.has(LeanRow::kBillable);
      entry_.frozen_earnings = row.has(LeanRow::kHasFrozen) ? std::optional<double>(row.frozen) : std::nullopt;
      start_view_ = stored_start(row);
    }
    const TimeEntry& entry() const { return entry_; }
    const std::optional<std::string_view>& start_text() const { return start_view_; }
    bool start_orders_by_instant() const { return true; }  // rows with another form are never walked

   private:
    TimeEntry entry_;
    std::optional<std::string_view> start_view_;
  };
  const Row& row() const { return row_; }

 private:

  const Kept& kept_;
  std::size_t next_ = 0;
  Row row_;
};

std::atomic<int> kept_numbers{0};

}  // namespace

ReportRows::ReportRows() : kept_(std::make_shared<Kept>()) { kept_->number = ++kept_numbers; }

StoreStatus ReportRows::refresh(const Store& store) {
  auto connection = store.lock_connection();
  sqlite::Connection& db = *connection;
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::deferred));
  {
    std::lock_guard lock(kept_->mutex);
    TAVO_TRY(bring_up_to_date(db, *kept_));
  }
  TAVO_TRY(transaction.commit());
  return tavo_core::ok;
}

std::size_t ReportRows::row_count() const {
  std::lock_guard lock(kept_->mutex);
  return kept_->rows.size();
}

std::size_t ReportRows::held_bytes() const {
  std::lock_guard lock(kept_->mutex);
  std::size_t bytes = kept_->rows.capacity() * sizeof(LeanRow) + kept_->texts.capacity() * sizeof(const std::string*);
  constexpr std::size_t kNode = sizeof(std::string) + sizeof(std::uint32_t) + 2 * sizeof(void*);  // a map node
  for (const auto& [text, position] : kept_->text_position) {
    bytes += kNode + (text.capacity() > 15 ? text.capacity() + 1 : 0);
  }
  return bytes + kept_->text_position.bucket_count() * sizeof(void*);
}

StoreResult<report::TalliedReportInputs> read_report_inputs(const Store& store, const rp::ReportQuery& query,
                                                            const rp::DateRange& range,
                                                            const tavo_core::calc::calendar::Calendar& calendar,
                                                            Instant now,
                                                            const tavo_core::calc::earnings::EarningsContext& context,
                                                            ReportRows* kept_rows) {
  TAVO_ASSIGN_OR_RETURN(auto projects, store.list_projects());
  const auto candidates = rp::inputs::budget_candidates(std::move(projects));
  const auto compare = rp::inputs::comparison_range(query, calendar, now);
  const RangeTest in_range(range);
  const std::optional<RangeTest> in_compare = compare ? std::optional<RangeTest>(RangeTest(*compare)) : std::nullopt;
  const Reading reading{query, in_range, in_compare, candidates, calendar, now, context};

  auto connection = store.lock_connection();
  sqlite::Connection& db = *connection;
  // One snapshot for every read of the report.
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::deferred));
  std::optional<report::TalliedReportInputs> in;
  if (kept_rows) {
    // The kept rows when they can be brought up to date and every start is in the store's own
    // form; else the table, which gives the store's error if there is one.
    Kept& kept = kept_rows->kept();
    std::lock_guard lock(kept.mutex);
    if (bring_up_to_date(db, kept) && kept.odd == 0) {
      KeptRows rows(kept);
      TAVO_ASSIGN_OR_RETURN(in, walk_entries(rows, reading, Walk::table_order));
    }
  }
  if (!in) {
    StoreRows rows(db);
    TAVO_ASSIGN_OR_RETURN(in, walk_entries(rows, reading, Walk::table_order));
  }
  if (!in) {
    StoreRows rows(db);
    TAVO_ASSIGN_OR_RETURN(in, walk_entries(rows, reading, Walk::newest_first));
  }
  TAVO_TRY(transaction.commit());
  return std::move(*in);
}

}  // namespace tavo_storage
