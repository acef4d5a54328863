// The report's inputs read for what the report uses. The general gathering (StoreReportSource
// with gather_report_inputs) maps every entry in full and keeps them all, the whole table twice
// over with the range queries. This reader walks the entries once, reading only the columns the
// report uses and in place where it can, in the table's own order when every start is in the
// store's own form and by the start time index otherwise. Full records are kept only for the budget
// projects, whose rows are made from the entries themselves; the range's and the comparison's
// entries are kept as the few figures the report takes of each, and the billable stopped
// entries as the items of the report's tally. Everything is put in the order the store's
// queries give, so every figure is summed as in the general gathering.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rows.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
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
enum Column { kRowid, kClient, kProject, kStart, kDuration, kRunning, kBillable, kInvoice, kFrozen };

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
  bool contains(const RowReader& row) const {
    if (!texts_) return true;  // within_bounds decides
    return row.start_text() && *row.start_text() >= texts_->first && *row.start_text() < texts_->second;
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
  // How many rows it can take at most, from the start time index.
  StoreResult<std::int64_t> count(sqlite::Connection& db) const {
    TAVO_ASSIGN_OR_RETURN(auto statement,
                          db.prepare(texts_ ? "SELECT count(*) FROM time_entry WHERE start_time >= ?1 AND start_time < ?2"
                                            : "SELECT count(*) FROM time_entry"));
    if (texts_) statement.bind(1, texts_->first).bind(2, texts_->second);
    TAVO_ASSIGN_OR_RETURN(const bool more, statement.step());
    return more ? statement.get_int64(0) : 0;
  }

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

// One walk; nothing when a walk in table order meets a row out of its order.
StoreResult<std::optional<report::TalliedReportInputs>> walk_entries(sqlite::Connection& db, const Reading& r,
                                                                     Walk walk) {
  // The kept lists are reserved from counts the indexes answer, so none grows by copying itself.
  report::TalliedReportInputs in;
  TAVO_ASSIGN_OR_RETURN(const auto range_rows, r.in_range.count(db));
  in.entries.reserve(static_cast<std::size_t>(range_rows));
  std::vector<ReportEntry> previous_entries;
  if (r.in_compare) {
    TAVO_ASSIGN_OR_RETURN(const auto compare_rows, r.in_compare->count(db));
    previous_entries.reserve(static_cast<std::size_t>(compare_rows));
  }
  in.budget_projects.reserve(r.candidates.size());
  for (const auto& project : r.candidates) {
    TAVO_ASSIGN_OR_RETURN(auto count, db.prepare("SELECT count(*) FROM time_entry WHERE project_id = ?1"));
    count.bind(1, project.id);
    TAVO_ASSIGN_OR_RETURN(const bool counted, count.step());
    rp::BudgetProject budget{project, {}};
    budget.entries.reserve(counted ? static_cast<std::size_t>(count.get_int64(0)) : 0);
    in.budget_projects.push_back(std::move(budget));
  }
  report::BillableTally billable(r.context, r.calendar, r.now);
  // In table order the billable entries wait to be added newest first. Reserved for every row:
  // room never written takes no memory.
  std::vector<report::BillableTally::Item> billable_items;
  if (walk == Walk::table_order) {
    TAVO_ASSIGN_OR_RETURN(auto count, db.prepare("SELECT count(*) FROM time_entry"));
    TAVO_ASSIGN_OR_RETURN(const bool counted, count.step());
    billable_items.reserve(counted ? static_cast<std::size_t>(count.get_int64(0)) : 0);
  }

  TAVO_ASSIGN_OR_RETURN(auto scan, db.prepare(std::string(kColumns) + (walk == Walk::table_order
                                                                           ? " ORDER BY rowid"
                                                                           : " ORDER BY start_time DESC")));
  RowReader row(db);
  AscendingStarts ascending;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(const bool more, scan.step());
    if (!more) break;
    TAVO_TRY(row.read(scan));
    if (walk == Walk::table_order) {
      if (!row.start_orders_by_instant()) return std::optional<report::TalliedReportInputs>();
      ascending.next(row.entry().start_time);
    }
    const TimeEntry& e = row.entry();
    const bool of_client = rp::inputs::of_client(
        e.client_id ? std::optional<std::string_view>(*e.client_id) : std::nullopt, r.query.client_id);
    // The range's and the comparison's entries count only when their client resolves.
    if (of_client && r.in_range.contains(row)) {
      if (auto entry = report_timeline::report_entry(e, r.context, r.now)) in.entries.push_back(*entry);
    }
    if (of_client && r.in_compare && r.in_compare->contains(row)) {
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

}  // namespace

StoreResult<report::TalliedReportInputs> read_report_inputs(const Store& store, const rp::ReportQuery& query,
                                                            const rp::DateRange& range,
                                                            const tavo_core::calc::calendar::Calendar& calendar,
                                                            Instant now,
                                                            const tavo_core::calc::earnings::EarningsContext& context) {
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
  TAVO_ASSIGN_OR_RETURN(auto in, walk_entries(db, reading, Walk::table_order));
  if (!in) {
    TAVO_ASSIGN_OR_RETURN(in, walk_entries(db, reading, Walk::newest_first));
  }
  TAVO_TRY(transaction.commit());
  return std::move(*in);
}

}  // namespace tavo_storage
