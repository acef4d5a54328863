#pragma once
// The report window's one record: key figures of the period and the one before it, the
// breakdown by client and project, the timeline and rhythm, the project budgets, the
// billable work not yet invoiced with its age, and what was invoiced this year. Only
// entries whose client resolves count (budgets select by project); money is summed per
// currency code and never converted.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavo_core/calc/budget.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/calc/report_timeline.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/time.hpp"

namespace tavo_core::calc::report {

struct CurrencyAmount {
  std::string code;
  double amount = 0;
};

struct ReportKpis {
  std::int64_t total_minutes = 0;
  std::int64_t billable_minutes = 0;
  std::vector<CurrencyAmount> earnings_by_currency;
  double billable_share = 0;
  std::optional<double> effective_rate;  // money per tracked hour, with exactly one currency
};

struct ReportProjectRow {
  std::string id;
  std::string name;
  std::int64_t billable_minutes = 0;
  std::int64_t internal_minutes = 0;
  std::int64_t total_minutes = 0;
  double earnings = 0;
};

struct ReportClientRow {
  std::string id;
  std::string name;
  std::string currency_code;
  std::int64_t billable_minutes = 0;
  std::int64_t internal_minutes = 0;
  std::int64_t total_minutes = 0;
  double earnings = 0;
  std::vector<ReportProjectRow> projects;
};

enum class BudgetState : std::uint8_t { on_track, tight, over };

struct BudgetRow {
  std::string project_id;
  std::string project_name;
  std::string client_name;
  std::string currency_code;
  BudgetType budget_type = BudgetType::hours;
  double consumed = 0;
  double limit = 0;
  double fraction = 0;
  std::optional<double> pace_fraction;
  BudgetState state = BudgetState::on_track;
  std::optional<Instant> runway;  // when the budget runs out at the recent pace
  double daily_average = 0;
};

// Makes one project's budget row (none when the project has no budget); its texts are in
// the interface language the caller bound.
using BudgetRowMaker = std::function<std::optional<BudgetRow>(
    const tavo_core::Project& project, std::span<const tavo_core::TimeEntry> entries, Instant now,
    const calendar::Calendar& calendar, const earnings::EarningsContext& context)>;

struct AgingTotals {
  std::string currency_code;
  double under30 = 0;
  double days30to60 = 0;
  double over60 = 0;
};

struct OpenItems {
  std::int64_t open_minutes = 0;
  std::vector<CurrencyAmount> totals_by_currency;
  std::optional<std::int64_t> oldest_days;
  std::optional<AgingTotals> aging;  // only with exactly one currency
};

struct OpenClientRow {
  std::string client_id;
  std::int64_t open_minutes = 0;
  std::string currency_code;
  double amount = 0;
  Instant oldest_start;
  double under30 = 0;
  double days30to60 = 0;
  double over60 = 0;
};

// What the billable stopped entries give the report: the open items with their age, the
// open items by client, and what was invoiced this year.
struct BillableFigures {
  OpenItems open_items;
  std::vector<OpenClientRow> open_by_client;
  std::vector<CurrencyAmount> invoiced_this_year;
};

// Sums the billable stopped entries one at a time, in the store's order (newest first). An
// entry is first turned into its item (what it adds), so that a reader can make the items
// while it steps rows and add them once they are in order. Only billable entries count, and
// an open one only when it is not running.
class BillableTally {
 public:
  struct Item {
    const tavo_core::Client* client = nullptr;
    const std::string* currency = nullptr;  // the entry currency, held by the earnings context
    Instant start;
    std::int64_t minutes = 0;  // open items only
    std::int64_t age_days = 0;  // open items only
    double amount = 0;
    bool invoiced = false;  // an amount invoiced this year rather than open work
  };

  BillableTally(const earnings::EarningsContext& context, const calendar::Calendar& calendar, Instant now);
  // Nothing for an entry that counts in none of the figures.
  std::optional<Item> item_of(const tavo_core::TimeEntry& entry);
  // The same with the entry's client and project already looked up (the context's relations_of);
  // the entry's ids are not read.
  std::optional<Item> item_of(const tavo_core::TimeEntry& entry, const earnings::EntryRelations& relations);
  void add(const Item& item);
  void add(const tavo_core::TimeEntry& entry) {
    if (auto item = item_of(entry)) add(*item);
  }
  // An item made by item_of at another instant, as item_of makes it at this tally's: an open
  // item of a stopped entry only ages, an invoiced one counts while it lies in this year.
  std::optional<Item> again(Item item);
  // The figures of every item added; the tally is spent.
  BillableFigures finish() &&;

 private:
  const earnings::EarningsContext& context_;
  calendar::LocalClock clock_;  // the entries' local starts, for their age
  Instant now_;
  calendar::LocalDateTime local_now_;
  Span year_;  // the current local year, for the invoiced amounts
  BillableFigures figures_;
  std::map<std::string, double> open_sums_;
  std::map<std::string, double> invoiced_sums_;
  AgingTotals aging_;
  // Clients equal ignoring case resolve to one record, so the record finds the row.
  std::unordered_map<const tavo_core::Client*, std::size_t> row_of_client_;
};

// The report's inputs with the entries already worked out or tallied: what a reader that does
// so while it steps the store's rows gives. The pointers in them are those of the earnings
// context they were read with, which must build the report.
struct TalliedReportInputs {
  // The range's entries after the client filter whose client resolves, oldest first.
  std::vector<report_timeline::ReportEntry> entries;
  std::vector<report_periods::BudgetProject> budget_projects;
  std::optional<ReportKpis> previous_kpis;  // absent without a comparison range
  BillableFigures billable;
  // The items that made `billable`, in the order they were added, so that a later instant can
  // tally them again (BillableTally::again) without reading the entries.
  std::vector<BillableTally::Item> billable_items;
};

struct ReportData {
  report_periods::ReportQuery query;
  report_periods::DateRange range;
  ReportKpis kpis;
  std::optional<ReportKpis> previous_kpis;
  std::vector<ReportClientRow> clients;
  report_timeline::ReportTimeline timeline;
  report_timeline::Rhythm rhythm{};
  std::vector<BudgetRow> budgets;
  OpenItems open_items;
  std::vector<CurrencyAmount> invoiced_this_year;
  std::vector<OpenClientRow> open_by_client;
};

// The whole report from its gathered inputs, with one instant now. Never fails.
ReportData build_report(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                        const report_periods::ReportInputs& inputs, const earnings::EarningsContext& context,
                        const calendar::Calendar& calendar, const Translate& translate,
                        const BudgetRowMaker& budget_row, Instant now);

// The same report from inputs tallied while they were read.
ReportData build_report(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                        const TalliedReportInputs& inputs, const earnings::EarningsContext& context,
                        const calendar::Calendar& calendar, const Translate& translate,
                        const BudgetRowMaker& budget_row, Instant now);

// Key figures of one list of entries.
ReportKpis report_kpis(std::span<const tavo_core::TimeEntry> entries, Instant now,
                       const earnings::EarningsContext& context);

// Client rows with their project rows, by earnings and by minutes, highest first.
std::vector<ReportClientRow> report_client_rows(std::span<const tavo_core::TimeEntry> entries, Instant now,
                                                const earnings::EarningsContext& context,
                                                const Translate& translate);

// The same two from entries worked out once.
ReportKpis kpis_of(std::span<const report_timeline::ReportEntry> entries);
std::vector<ReportClientRow> client_rows_of(std::span<const report_timeline::ReportEntry> entries,
                                            const Translate& translate);

// One amount per code, in ascending byte order of the codes.
std::vector<CurrencyAmount> currency_totals_sorted(const std::map<std::string, double>& sums);

void to_json(nlohmann::ordered_json& j, const CurrencyAmount& a);
void to_json(nlohmann::ordered_json& j, const ReportKpis& k);
void to_json(nlohmann::ordered_json& j, const ReportProjectRow& r);
void to_json(nlohmann::ordered_json& j, const ReportClientRow& r);
void to_json(nlohmann::ordered_json& j, const BudgetState& s);
void to_json(nlohmann::ordered_json& j, const BudgetRow& r);
void to_json(nlohmann::ordered_json& j, const AgingTotals& a);
void to_json(nlohmann::ordered_json& j, const OpenItems& o);
void to_json(nlohmann::ordered_json& j, const OpenClientRow& r);
void to_json(nlohmann::ordered_json& j, const ReportData& d);

}  // namespace tavo_core::calc::report
