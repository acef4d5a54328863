#include "tavo_core/calc/report.hpp"

#include <algorithm>
#include <unordered_map>

#include "calc/ids.hpp"
#include "calc/json_values.hpp"

namespace tavo_core::calc::report {
namespace {

using earnings::EarningsContext;

constexpr std::int64_t kAgingFirstDays = 30;
constexpr std::int64_t kAgingSecondDays = 60;

// Whole local days from the start to now: the calendar-day difference, one less while
// today's time of day has not reached the start's.
std::int64_t age_in_days(Instant start, const calendar::LocalDateTime& to, calendar::LocalClock& clock) {
  const auto from = clock.to_local(start);
  std::int64_t days = to.date.days_since_epoch() - from.date.days_since_epoch();
  if (std::pair(to.seconds_of_day, to.nanos) < std::pair(from.seconds_of_day, from.nanos)) --days;
  return days;
}

template <class Sink>
void add_aged(Sink& sink, std::int64_t age, double amount) {
  if (age < kAgingFirstDays) {
    sink.under30 += amount;
  } else if (age < kAgingSecondDays) {
    sink.days30to60 += amount;
  } else {
    sink.over60 += amount;
  }
}

}  // namespace

std::vector<CurrencyAmount> currency_totals_sorted(const std::map<std::string, double>& sums) {
  std::vector<CurrencyAmount> out;
  out.reserve(sums.size());
  for (const auto& [code, amount] : sums) out.push_back(CurrencyAmount{code, amount});
  return out;  // std::map orders its keys bytewise already
}

ReportKpis kpis_of(std::span<const report_timeline::ReportEntry> entries) {
  ReportKpis k;
  std::map<std::string, double> sums;
  for (const auto& e : entries) {
    k.total_minutes += e.minutes;
    if (e.billable) k.billable_minutes += e.minutes;
    sums[*e.currency] += e.earnings;
  }
  k.earnings_by_currency = currency_totals_sorted(sums);
  if (k.total_minutes >= 1) {
    const double total = static_cast<double>(k.total_minutes);
    k.billable_share = static_cast<double>(k.billable_minutes) / total;
    if (k.earnings_by_currency.size() == 1) k.effective_rate = k.earnings_by_currency.front().amount / (total / 60.0);
  }
  return k;
}

ReportKpis report_kpis(std::span<const TimeEntry> entries, Instant now, const EarningsContext& context) {
  return kpis_of(report_timeline::report_entries_of(entries, context, now));
}

std::vector<ReportClientRow> report_client_rows(std::span<const TimeEntry> entries, Instant now,
                                                const EarningsContext& context, const Translate& translate) {
  return client_rows_of(report_timeline::report_entries_of(entries, context, now), translate);
}

std::vector<ReportClientRow> client_rows_of(std::span<const report_timeline::ReportEntry> entries,
                                            const Translate& translate) {
  struct ClientSlot {
    ReportClientRow row;
    ids::KeyMap<std::size_t> project_index;
    std::string none_key;  // the key of the row of the client's entries without a project
  };
  std::vector<ClientSlot> slots;
  // Clients equal ignoring case resolve to one record, so the record finds the client's row.
  std::unordered_map<const Client*, std::size_t> slot_of_client;
  // Each project's key, lower-cased once.
  std::unordered_map<const Project*, std::string> project_keys;
  std::optional<std::string> unknown_client;
  std::optional<std::string> no_project;

  for (const auto& e : entries) {
    const Client* client = e.client;
    auto [cit, new_client] = slot_of_client.try_emplace(client, slots.size());
    if (new_client) {
      ClientSlot slot;
      slot.row.id = client->id;
      if (client->name) {
        slot.row.name = *client->name;
      } else {
        if (!unknown_client) unknown_client = fixed_text(translate, "reports.unknownClient");
        slot.row.name = *unknown_client;
      }
      slot.row.currency_code = *e.currency;
      // Lower-cased whole: the case mapping of a letter can depend on what stands before it.
      slot.none_key = ids::key("none:" + client->id);
      slots.push_back(std::move(slot));
    }
    ClientSlot& slot = slots[cit->second];

    const Project* project = e.project;
    const std::string* project_key = &slot.none_key;
    if (project) {
      auto known = project_keys.find(project);
      if (known == project_keys.end()) known = project_keys.emplace(project, ids::key(project->id)).first;
      project_key = &known->second;
    }
    auto pit = slot.project_index.find(*project_key);
    if (pit == slot.project_index.end()) {
      pit = slot.project_index.emplace(*project_key, slot.row.projects.size()).first;
      ReportProjectRow row;
      row.id = project ? project->id : "none:" + client->id;
      if (project && project->name) {
        row.name = *project->name;
      } else {
        if (!no_project) no_project = fixed_text(translate, "reports.noProject");
        row.name = *no_project;
      }
      slot.row.projects.push_back(std::move(row));
    }
    ReportProjectRow& project_row = slot.row.projects[pit->second];

    (e.billable ? slot.row.billable_minutes : slot.row.internal_minutes) += e.minutes;
    (e.billable ? project_row.billable_minutes : project_row.internal_minutes) += e.minutes;
    slot.row.earnings += e.earnings;
    project_row.earnings += e.earnings;
  }

  std::vector<ReportClientRow> rows;
  rows.reserve(slots.size());
  for (auto& slot : slots) {
    auto& row = slot.row;
    row.total_minutes = row.billable_minutes + row.internal_minutes;
    for (auto& p : row.projects) p.total_minutes = p.billable_minutes + p.internal_minutes;
    std::stable_sort(row.projects.begin(), row.projects.end(),
                     [](const ReportProjectRow& a, const ReportProjectRow& b) { return a.total_minutes > b.total_minutes; });
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ReportClientRow& a, const ReportClientRow& b) { return a.earnings > b.earnings; });
  return rows;
}

BillableTally::BillableTally(const EarningsContext& context, const calendar::Calendar& cal, Instant now)
    : context_(context),
      clock_(cal),
      now_(now),
      local_now_(calendar::to_local(cal, now)),
      year_(calendar::period_bounds(cal, calendar::CalendarUnit::year, now)) {}

std::optional<BillableTally::Item> BillableTally::item_of(const TimeEntry& e) {
  if (!e.billable || !e.start_time) return std::nullopt;
  return item_of(e, context_.relations_of(e));
}

std::optional<BillableTally::Item> BillableTally::item_of(const TimeEntry& e, const earnings::EntryRelations& relations) {
  if (!e.billable || !e.start_time) return std::nullopt;
  const bool invoiced = is_invoiced(e);
  if (!invoiced && e.is_running) return std::nullopt;
  if (!relations.client) return std::nullopt;
  Item item;
  item.client = relations.client;
  item.currency = &context_.entry_currency(relations);
  item.start = *e.start_time;
  item.invoiced = invoiced;
  if (invoiced) {
    if (item.start < year_.start || !(item.start < year_.end)) return std::nullopt;
    item.amount = e.frozen_earnings ? *e.frozen_earnings
                                    : static_cast<double>(context_.billed_minutes(e, relations, now_)) / 60.0 *
                                          context_.entry_rate(relations);
    return item;
  }
  item.age_days = age_in_days(item.start, local_now_, clock_);
  item.minutes = context_.entry_minutes(e, now_);
  item.amount = context_.entry_earnings(e, relations, now_);
  return item;
}

std::optional<BillableTally::Item> BillableTally::again(Item item) {
  if (item.invoiced) {
    if (item.start < year_.start || !(item.start < year_.end)) return std::nullopt;
    return item;
  }
  item.age_days = age_in_days(item.start, local_now_, clock_);
  return item;
}

void BillableTally::add(const Item& item) {
  if (item.invoiced) {
    invoiced_sums_[*item.currency] += item.amount;
    return;
  }
  OpenItems& items = figures_.open_items;
  items.open_minutes += item.minutes;
  open_sums_[*item.currency] += item.amount;
  items.oldest_days = std::max(items.oldest_days.value_or(item.age_days), item.age_days);
  add_aged(aging_, item.age_days, item.amount);

  auto [found, fresh] = row_of_client_.try_emplace(item.client, figures_.open_by_client.size());
  if (fresh) {
    OpenClientRow row;
    row.client_id = item.client->id;
    row.currency_code = *item.currency;
    row.oldest_start = item.start;
    figures_.open_by_client.push_back(std::move(row));
  }
  OpenClientRow& row = figures_.open_by_client[found->second];
  row.open_minutes += item.minutes;
  row.amount += item.amount;
  row.oldest_start = std::min(row.oldest_start, item.start);
  add_aged(row, item.age_days, item.amount);
}

BillableFigures BillableTally::finish() && {
  BillableFigures out = std::move(figures_);
  out.open_items.totals_by_currency = currency_totals_sorted(open_sums_);
  if (out.open_items.totals_by_currency.size() == 1) {
    aging_.currency_code = out.open_items.totals_by_currency.front().code;
    out.open_items.aging = std::move(aging_);
  }
  std::stable_sort(out.open_by_client.begin(), out.open_by_client.end(),
                   [](const OpenClientRow& a, const OpenClientRow& b) { return a.amount > b.amount; });
  out.invoiced_this_year = currency_totals_sorted(invoiced_sums_);
  return out;
}

namespace {

ReportData build_from(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                      std::span<const report_timeline::ReportEntry> entries, std::optional<ReportKpis> previous_kpis,
                      std::span<const report_periods::BudgetProject> budget_projects, BillableFigures billable,
                      const EarningsContext& context, const calendar::Calendar& cal, const Translate& translate,
                      const BudgetRowMaker& budget_row, Instant now) {
  ReportData data;
  data.query = query;
  data.range = range;
  data.kpis = kpis_of(entries);
  data.previous_kpis = std::move(previous_kpis);
  data.clients = client_rows_of(entries, translate);
  data.timeline = report_timeline::timeline_of(query, range, entries, cal, now);
  data.rhythm = report_timeline::rhythm_of(entries, cal);
  for (const auto& bp : budget_projects) {
    if (auto row = budget_row(bp.project, bp.entries, now, cal, context)) data.budgets.push_back(std::move(*row));
  }
  data.open_items = std::move(billable.open_items);
  data.open_by_client = std::move(billable.open_by_client);
  data.invoiced_this_year = std::move(billable.invoiced_this_year);
  return data;
}

}  // namespace

ReportData build_report(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                        const report_periods::ReportInputs& inputs, const EarningsContext& context,
                        const calendar::Calendar& cal, const Translate& translate, const BudgetRowMaker& budget_row,
                        Instant now) {
  std::optional<ReportKpis> previous;
  if (inputs.compare_entries) previous = report_kpis(*inputs.compare_entries, now, context);
  BillableTally tally(context, cal, now);
  for (const auto& e : inputs.billable_stopped_entries) tally.add(e);
  return build_from(query, range, report_timeline::report_entries_of(inputs.entries, context, now), std::move(previous),
                    inputs.budget_projects, std::move(tally).finish(), context, cal, translate, budget_row, now);
}

ReportData build_report(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                        const TalliedReportInputs& inputs, const EarningsContext& context,
                        const calendar::Calendar& cal, const Translate& translate, const BudgetRowMaker& budget_row,
                        Instant now) {
  return build_from(query, range, inputs.entries, inputs.previous_kpis, inputs.budget_projects, inputs.billable,
                    context, cal, translate, budget_row, now);
}

void to_json(nlohmann::ordered_json& j, const CurrencyAmount& a) {
  j = nlohmann::ordered_json::object();
  j["code"] = a.code;
  j["amount"] = json_values::number(a.amount);
}

void to_json(nlohmann::ordered_json& j, const ReportKpis& k) {
  j = nlohmann::ordered_json::object();
  j["totalMinutes"] = k.total_minutes;
  j["billableMinutes"] = k.billable_minutes;
  j["earningsByCurrency"] = k.earnings_by_currency;
  j["billableShare"] = json_values::number(k.billable_share);
  j["effectiveRate"] = json_values::number(k.effective_rate);
}

void to_json(nlohmann::ordered_json& j, const ReportProjectRow& r) {
  j = nlohmann::ordered_json::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["billableMinutes"] = r.billable_minutes;
  j["internalMinutes"] = r.internal_minutes;
  j["totalMinutes"] = r.total_minutes;
  j["earnings"] = json_values::number(r.earnings);
}

void to_json(nlohmann::ordered_json& j, const ReportClientRow& r) {
  j = nlohmann::ordered_json::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["currencyCode"] = r.currency_code;
  j["billableMinutes"] = r.billable_minutes;
  j["internalMinutes"] = r.internal_minutes;
  j["totalMinutes"] = r.total_minutes;
  j["earnings"] = json_values::number(r.earnings);
  j["projects"] = r.projects;
}

void to_json(nlohmann::ordered_json& j, const BudgetState& s) {
  switch (s) {
    case BudgetState::on_track:
      j = "onTrack";
      return;
    case BudgetState::tight:
      j = "tight";
      return;
    case BudgetState::over:
      j = "over";
      return;
  }
}

void to_json(nlohmann::ordered_json& j, const BudgetRow& r) {
  j = nlohmann::ordered_json::object();
  j["projectId"] = r.project_id;
  j["projectName"] = r.project_name;
  j["clientName"] = r.client_name;
  j["currencyCode"] = r.currency_code;
  j["budgetType"] = std::string(stored_text(r.budget_type));
  j["consumed"] = json_values::number(r.consumed);
  j["limit"] = json_values::number(r.limit);
  j["fraction"] = json_values::number(r.fraction);
  j["paceFraction"] = json_values::number(r.pace_fraction);
  j["state"] = r.state;
  j["runway"] = json_values::instant(r.runway);
  j["dailyAverage"] = json_values::number(r.daily_average);
}

void to_json(nlohmann::ordered_json& j, const AgingTotals& a) {
  j = nlohmann::ordered_json::object();
  j["currencyCode"] = a.currency_code;
  j["under30"] = json_values::number(a.under30);
  j["days30to60"] = json_values::number(a.days30to60);
  j["over60"] = json_values::number(a.over60);
}

void to_json(nlohmann::ordered_json& j, const OpenItems& o) {
  j = nlohmann::ordered_json::object();
  j["openMinutes"] = o.open_minutes;
  j["totalsByCurrency"] = o.totals_by_currency;
  j["oldestDays"] = json_values::optional(o.oldest_days);
  j["aging"] = json_values::optional(o.aging);
}

void to_json(nlohmann::ordered_json& j, const OpenClientRow& r) {
  j = nlohmann::ordered_json::object();
  j["clientId"] = r.client_id;
  j["openMinutes"] = r.open_minutes;
  j["currencyCode"] = r.currency_code;
  j["amount"] = json_values::number(r.amount);
  j["oldestStart"] = json_values::instant(r.oldest_start);
  j["under30"] = json_values::number(r.under30);
  j["days30to60"] = json_values::number(r.days30to60);
  j["over60"] = json_values::number(r.over60);
}

void to_json(nlohmann::ordered_json& j, const ReportData& d) {
  j = nlohmann::ordered_json::object();
  j["query"] = d.query;
  j["range"] = d.range;
  j["kpis"] = d.kpis;
  j["previousKpis"] = json_values::optional(d.previous_kpis);
  j["clients"] = d.clients;
  j["timeline"] = d.timeline;
  j["rhythm"] = d.rhythm;
  j["budgets"] = d.budgets;
  j["openItems"] = d.open_items;
  j["invoicedThisYear"] = d.invoiced_this_year;
  j["openByClient"] = d.open_by_client;
}

}  // namespace tavo_core::calc::report
