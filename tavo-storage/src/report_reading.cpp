// The report's inputs read for what the report uses, each by the query that finds just it: the
// range's and the comparison's entries by the start time index, a budget project's entries by
// its id (a monthly budget's only from the start of its month or fortnight, by the start time
// index), what was invoiced this year by the start time index from the year's start (the rows
// the range read already not again), and the open items by the index of just the open work,
// or from the kept open rows.
// Only the columns the report uses are read, in place where they can be. Everything is put in
// the order the store's queries give, so every figure is summed as in the general gathering.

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
// The condition of the work invoiced, as SQLite itself decides it for the row ("+is_running"
// leaves the start time index to find the rows).
constexpr std::string_view kInvoicedWork = "billable != 0 AND +is_running = 0 AND zg_invoice_ref != ''";
// The range's select has the condition's value in the place of the id.
constexpr int kIsInvoicedWork = kId;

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

// What every read of the report shares.
struct Reading {
  const rp::ReportQuery& query;
  const tavo_core::calc::calendar::Calendar& calendar;
  Instant now;
  const tavo_core::calc::earnings::EarningsContext& context;
};

// Each row a statement gives, read into one record that every row reuses, in its order.
template <class Each>
StoreStatus for_each_row(sqlite::Connection& db, sqlite::Statement& rows, Each&& each) {
  RowReader reader(db);
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(const bool more, rows.step());
    if (!more) return tavo_core::ok;
    TAVO_TRY(reader.read(rows));
    each(reader.entry());
  }
}

// The rows of `filter` (a condition on other columns, its parameters from ?2 on bound by
// `bind`) whose start may lie at or after `since`, newest first. A start with an offset or a
// "T" begins with its date give or take a day, so the bound is taken two days earlier; starts
// that sort before every digit (a number, a text with a blank before it) follow, as the start
// time index holds them. The row's instant then decides, as it does for the general gathering.
// ('0/' is not a number, so the column's affinity leaves it a text.)
template <class Bind, class Each>
StoreStatus for_each_row_since(sqlite::Connection& db, std::string_view filter, Instant since, Bind bind,
                               Each&& each) {
  const std::string select = std::string(kColumns) + " WHERE " + std::string(filter);
  TAVO_ASSIGN_OR_RETURN(auto from, db.prepare_cached(select + " AND start_time >= ?1 ORDER BY start_time DESC"));
  from.bind(1, tavo_core::format_db_timestamp(since.plus_seconds(-2 * 86400).value_or(since)));
  bind(from);
  TAVO_TRY(for_each_row(db, from, each));
  TAVO_ASSIGN_OR_RETURN(auto before, db.prepare_cached(select + " AND start_time < '0/' ORDER BY start_time DESC"));
  bind(before);
  return for_each_row(db, before, each);
}

// The items of the invoiced work among a range's rows, of every client, oldest first, for the
// tally of what was invoiced this year, which then does not read those rows again.
struct InvoicedInRange {
  std::string start_text;  // the range's bounds as the query compared them
  std::string end_text;
  std::vector<report::BillableTally::Item> items;
};

// The entries of a range after the client filter whose client resolves, oldest first, as
// report_entries gives them: with both bounds the range query (by the start time index, texts
// compared with the bounds' texts), otherwise the list of every entry, bounded and sorted.
// With `invoiced` (both bounds only) the invoiced work of the range's rows is kept there too.
StoreResult<std::vector<ReportEntry>> range_entries(sqlite::Connection& db, const rp::DateRange& range,
                                                    const Reading& r, report::BillableTally* tally = nullptr,
                                                    InvoicedInRange* invoiced = nullptr) {
  std::vector<ReportEntry> met;
  auto take = [&](const TimeEntry& e) {
    const auto client = e.client_id ? std::optional<std::string_view>(*e.client_id) : std::nullopt;
    if (!rp::inputs::of_client(client, r.query.client_id)) return;
    if (auto entry = report_timeline::report_entry(e, r.context, r.now)) met.push_back(*entry);
  };
  if (range.start && range.end) {
    // The columns of kColumns, then the row's invoiced work condition.
    const std::string_view fields = kColumns.substr(0, kColumns.rfind(" FROM "));
    TAVO_ASSIGN_OR_RETURN(auto rows, db.prepare(std::string(fields) + ", (" + std::string(kInvoicedWork) +
                                                ") FROM time_entry WHERE start_time >= ?1 AND start_time < ?2 "
                                                "ORDER BY start_time ASC"));
    const std::string start_text = tavo_core::format_db_timestamp(*range.start);
    const std::string end_text = tavo_core::format_db_timestamp(*range.end);
    rows.bind(1, start_text).bind(2, end_text);
    if (!invoiced || !tally) {
      TAVO_TRY(for_each_row(db, rows, take));
      return met;
    }
    invoiced->start_text = start_text;
    invoiced->end_text = end_text;
    RowReader reader(db);
    for (;;) {
      TAVO_ASSIGN_OR_RETURN(const bool more, rows.step());
      if (!more) return met;
      TAVO_TRY(reader.read(rows));
      take(reader.entry());
      if (rows.get_int64(kIsInvoicedWork) == 0) continue;
      if (auto item = tally->item_of(reader.entry())) invoiced->items.push_back(*item);
    }
  }
  TAVO_ASSIGN_OR_RETURN(auto rows, db.prepare(std::string(kColumns) + " ORDER BY start_time DESC"));
  TAVO_TRY(for_each_row(db, rows, take));
  rp::inputs::keep_within_bounds(met, range.start, range.end,
                                 [](const ReportEntry& e) -> const std::optional<Instant>& { return e.start; });
  return met;
}

// A budget project's entries, newest first as project_entries gives them. A monthly budget
// counts the entries of this month and its daily average those of the last fourteen days, so
// only the entries from the earlier of the two are read, by the start time index ("+project_id"
// keeps the id's collation but leaves the index to the start); a total budget reads them all.
StoreResult<std::vector<TimeEntry>> budget_entries(sqlite::Connection& db, const tavo_core::Project& project,
                                                   const Reading& r) {
  std::vector<TimeEntry> entries;
  auto keep = [&](const TimeEntry& e) { entries.push_back(e); };
  if (tavo_core::budget_period_of(project.budget_period) != tavo_core::BudgetPeriod::monthly) {
    TAVO_ASSIGN_OR_RETURN(auto rows, db.prepare_cached(std::string(kColumns) +
                                                       " WHERE project_id = ?1 ORDER BY start_time DESC"));
    rows.bind(1, project.id);
    TAVO_TRY(for_each_row(db, rows, keep));
    return entries;
  }
  namespace cal = tavo_core::calc::calendar;
  const Instant month_start = cal::period_bounds(r.calendar, cal::CalendarUnit::month, r.now).start;
  const Instant fortnight_ago = r.now.plus_seconds(-1'209'600).value_or(r.now);
  TAVO_TRY(for_each_row_since(
      db, "+project_id = ?2", std::min(month_start, fortnight_ago),
      [&](sqlite::Statement& rows) { rows.bind(2, project.id); }, keep));
  return entries;
}

// Billable work not invoiced yet: the open items, of every client and all time. The partial
// index of just these rows finds them (its condition is this one, word for word) and holds
// every column read of them; INDEXED BY keeps the planner from the index of running entries.
constexpr std::string_view kOpenWork =
    "billable != 0 AND is_running = 0 AND (zg_invoice_ref IS NULL OR zg_invoice_ref = '')";

// The time_entry rows of the open work: by its index, or by a scan that SQLite filters when the
// store lacks the index (a file some other tool changed); both give the same rows.
StoreResult<std::string> open_work_rows(sqlite::Connection& db, std::string_view columns) {
  TAVO_ASSIGN_OR_RETURN(auto index, db.prepare_cached("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' "
                                                      "AND name = 'time_entry_open_work' AND tbl_name = 'time_entry'"));
  TAVO_ASSIGN_OR_RETURN(const bool row, index.step());
  const bool indexed = row && index.get_int64(0) != 0;
  return std::string(columns) + (indexed ? " INDEXED BY time_entry_open_work WHERE " : " NOT INDEXED WHERE ") +
         std::string(kOpenWork);
}

// Adds a billable stopped entry to the tally, and its item to the items kept.
struct Tallying {
  report::BillableTally& tally;
  std::vector<report::BillableTally::Item>& items;
  void operator()(const TimeEntry& e) const { keep(tally.item_of(e)); }
  void operator()(const TimeEntry& e, const tavo_core::calc::earnings::EntryRelations& relations) const {
    keep(tally.item_of(e, relations));
  }
  void keep(const std::optional<report::BillableTally::Item>& item) const {
    if (!item) return;
    tally.add(*item);
    items.push_back(*item);
  }
};

// The open items newest first, as the list of all entries gives them (equal starts by row id
// descending, as the start time index holds them); the open work index holds them so.
StoreStatus tally_open_work_of_table(sqlite::Connection& db, const Tallying& tallying) {
  TAVO_ASSIGN_OR_RETURN(const auto select, open_work_rows(db, kColumns));
  TAVO_ASSIGN_OR_RETURN(auto rows, db.prepare_cached(select + " ORDER BY start_time DESC, rowid DESC"));
  return for_each_row(db, rows, tallying);
}

// The start of the local year of the instant now, from which on the invoiced work counts.
Instant year_start_of(const Reading& r) {
  namespace cal = tavo_core::calc::calendar;
  return cal::period_bounds(r.calendar, cal::CalendarUnit::year, r.now).start;
}

// Whether the invoiced work of this range's rows can stand for those rows in the tally of what
// was invoiced this year: the range has both bounds and begins no earlier than that tally's
// rows (for_each_row_since's bound), so they are one stretch of them.
bool range_serves_invoiced(const rp::DateRange& range, const Reading& r) {
  if (!range.start || !range.end || !(*range.start < *range.end)) return false;
  const Instant since = year_start_of(r).plus_seconds(-2 * 86400).value_or(year_start_of(r));
  return !(*range.start < since);
}

// What was invoiced this year: the invoiced billable stopped entries from the start of the
// local year on, by the start time index, newest first; item_of keeps those of this year.
// With the invoiced work of a range already read, that stretch is not read again: the rows
// after it, its items newest first, then the rows before it, which is the same order (the
// index holds equal starts by row id, which the range read ascending).
StoreStatus tally_invoiced_this_year(sqlite::Connection& db, const Reading& r, const Tallying& tallying,
                                     const InvoicedInRange* in_range) {
  if (!in_range) {
    return for_each_row_since(db, kInvoicedWork, year_start_of(r), [](sqlite::Statement&) {}, tallying);
  }
  const std::string select = std::string(kColumns) + " WHERE " + std::string(kInvoicedWork);
  TAVO_ASSIGN_OR_RETURN(auto after, db.prepare_cached(select + " AND start_time >= ?1 ORDER BY start_time DESC"));
  after.bind(1, in_range->end_text);
  TAVO_TRY(for_each_row(db, after, tallying));
  for (auto item = in_range->items.rbegin(); item != in_range->items.rend(); ++item) tallying.keep(*item);
  const Instant since = year_start_of(r).plus_seconds(-2 * 86400).value_or(year_start_of(r));
  TAVO_ASSIGN_OR_RETURN(auto before, db.prepare_cached(select + " AND start_time >= ?1 AND start_time < ?2 "
                                                                "ORDER BY start_time DESC"));
  before.bind(1, tavo_core::format_db_timestamp(since)).bind(2, in_range->start_text);
  TAVO_TRY(for_each_row(db, before, tallying));
  TAVO_ASSIGN_OR_RETURN(auto odd, db.prepare_cached(select + " AND start_time < '0/' ORDER BY start_time DESC"));
  return for_each_row(db, odd, tallying);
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
    kOddStart = 4,      // a start in neither the store's form nor NULL: the store is read instead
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
  TAVO_ASSIGN_OR_RETURN(const auto select, open_work_rows(db, kColumnsWithId));
  TAVO_ASSIGN_OR_RETURN(auto scan, db.prepare(select + " ORDER BY rowid"));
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
  // A row that is no longer open work leaves the kept rows as a deleted one does.
  TAVO_ASSIGN_OR_RETURN(auto again, db.prepare_cached(std::string(kColumnsWithId) + " WHERE rowid = ?1 AND " +
                                                      std::string(kOpenWork)));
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

// The kept open items newest first, as the store's query gives them: store-form starts order as
// their texts, equal ones by row id descending; rows without a start are no open item. False
// when a kept start is in another form, whose place only SQLite's order gives. Each kept text is
// looked up as a client or project once; the rows find theirs by the text's position.
bool tally_open_work_of_kept(const Kept& kept, const Tallying& tallying,
                             const tavo_core::calc::earnings::EarningsContext& context) {
  if (kept.odd != 0) return false;
  std::vector<const LeanRow*> order;
  order.reserve(kept.rows.size());
  for (const auto& row : kept.rows) {
    if (row.has(LeanRow::kStartText)) order.push_back(&row);
  }
  std::sort(order.begin(), order.end(), [](const LeanRow* a, const LeanRow* b) {
    if (a->start_text != b->start_text) return b->start_text < a->start_text;
    return b->rowid < a->rowid;
  });
  // By text position (0: none); found once the position was looked up.
  std::vector<const tavo_core::Client*> clients(kept.texts.size() + 1, nullptr);
  std::vector<const tavo_core::Project*> projects(kept.texts.size() + 1, nullptr);
  std::vector<bool> client_found(kept.texts.size() + 1, false);
  std::vector<bool> project_found(kept.texts.size() + 1, false);
  const auto client_at = [&](std::uint32_t at) {
    if (at != 0 && !client_found[at]) {
      client_found[at] = true;
      clients[at] = context.client_by_id(*kept.texts[at - 1]);
    }
    return clients[at];
  };
  const auto project_at = [&](std::uint32_t at) {
    if (at != 0 && !project_found[at]) {
      project_found[at] = true;
      projects[at] = context.project_by_id(*kept.texts[at - 1]);
    }
    return projects[at];
  };
  TimeEntry entry;
  for (const LeanRow* row : order) {
    assign(entry.zg_invoice_ref, kept.text(row->invoice));
    entry.start_time = row->start;
    entry.duration = row->has(LeanRow::kHasDuration) ? std::optional<std::int32_t>(row->duration) : std::nullopt;
    entry.is_running = row->has(LeanRow::kRunning);
    entry.billable = row->has(LeanRow::kBillable);
    entry.frozen_earnings = row->has(LeanRow::kHasFrozen) ? std::optional<double>(row->frozen) : std::nullopt;
    tallying(entry, {client_at(row->client), project_at(row->project)});
  }
  return true;
}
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
  const Reading reading{query, calendar, now, context};

  auto connection = store.lock_connection();
  sqlite::Connection& db = *connection;
  // One snapshot for every read of the report.
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::deferred));
  report::TalliedReportInputs in;
  report::BillableTally billable(context, calendar, now);
  std::optional<InvoicedInRange> invoiced_in_range;
  if (range_serves_invoiced(range, reading)) invoiced_in_range.emplace();
  TAVO_ASSIGN_OR_RETURN(in.entries, range_entries(db, range, reading, &billable,
                                                  invoiced_in_range ? &*invoiced_in_range : nullptr));
  if (compare) {
    TAVO_ASSIGN_OR_RETURN(const auto previous, range_entries(db, *compare, reading));
    in.previous_kpis = report::kpis_of(previous);
  }
  in.budget_projects.reserve(candidates.size());
  for (const auto& project : candidates) {
    TAVO_ASSIGN_OR_RETURN(auto entries, budget_entries(db, project, reading));
    in.budget_projects.push_back(rp::BudgetProject{project, std::move(entries)});
  }

  // Open items and invoiced amounts sum apart, so each is tallied in its own order.
  const Tallying tallying{billable, in.billable_items};
  bool open_tallied = false;
  if (kept_rows) {
    // The kept rows when they can be brought up to date; else the store's query, which gives the
    // store's error if there is one.
    Kept& kept = kept_rows->kept();
    std::lock_guard lock(kept.mutex);
    open_tallied = bring_up_to_date(db, kept) && tally_open_work_of_kept(kept, tallying, context);
  }
  if (!open_tallied) TAVO_TRY(tally_open_work_of_table(db, tallying));
  TAVO_TRY(tally_invoiced_this_year(db, reading, tallying, invoiced_in_range ? &*invoiced_in_range : nullptr));
  in.billable = std::move(billable).finish();
  TAVO_TRY(transaction.commit());
  return in;
}

}  // namespace tavo_storage
