#include "tavo_core/calc/report.hpp"

#include <algorithm>

#include "calc/ids.hpp"
#include "calc/json_values.hpp"

namespace tavo_core::calc::report {
namespace {

using earnings::EarningsContext;

constexpr std::int64_t kAgingFirstDays = 30;
constexpr std::int64_t kAgingSecondDays = 60;

// Whole local days from the start to now: the calendar-day difference, one less while
// today's time of day has not reached the start's.
std::int64_t age_in_days(Instant start, const calendar::LocalDateTime& to, const calendar::Calendar& cal) {
  const auto from = calendar::to_local(cal, start);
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

struct OpenFigures {
  OpenItems items;
  std::vector<OpenClientRow> by_client;
};

OpenFigures open_figures(std::span<const TimeEntry> entries, const EarningsContext& context,
                         const calendar::Calendar& cal, Instant now) {
  OpenFigures out;
  std::map<std::string, double> sums;
  AgingTotals aging;
  ids::KeyMap<std::size_t> row_of_client;
  std::string scratch;
  const auto local_now = calendar::to_local(cal, now);
  for (const auto& e : entries) {
    if (!e.billable || e.is_running || !e.start_time || is_invoiced(e)) continue;
    const Client* client = context.client_of(e);
    if (!client) continue;

    const std::int64_t age = age_in_days(*e.start_time, local_now, cal);
    const std::int64_t minutes = context.entry_minutes(e, now);
    const double amount = context.entry_earnings(e, now);
    const std::string& currency = context.entry_currency(e);
    out.items.open_minutes += minutes;
    sums[currency] += amount;
    out.items.oldest_days = std::max(out.items.oldest_days.value_or(age), age);
    add_aged(aging, age, amount);

    // Equal keys are exactly the ids equal ignoring case, so this finds the row the
    // in-order search would.
    const std::string_view client_key = ids::key_view(client->id, scratch);
    auto found = row_of_client.find(client_key);
    if (found == row_of_client.end()) {
      OpenClientRow fresh;
      fresh.client_id = client->id;
      fresh.currency_code = currency;
      fresh.oldest_start = *e.start_time;
      found = row_of_client.emplace(std::string(client_key), out.by_client.size()).first;
      out.by_client.push_back(std::move(fresh));
    }
    OpenClientRow* row = &out.by_client[found->second];
    row->open_minutes += minutes;
    row->amount += amount;
    row->oldest_start = std::min(row->oldest_start, *e.start_time);
    add_aged(*row, age, amount);
  }
  out.items.totals_by_currency = currency_totals_sorted(sums);
  if (out.items.totals_by_currency.size() == 1) {
    aging.currency_code = out.items.totals_by_currency.front().code;
    out.items.aging = std::move(aging);
  }
  std::stable_sort(out.by_client.begin(), out.by_client.end(),
                   [](const OpenClientRow& a, const OpenClientRow& b) { return a.amount > b.amount; });
  return out;
}

std::vector<CurrencyAmount> invoiced_this_year(std::span<const TimeEntry> entries, const EarningsContext& context,
                                               const calendar::Calendar& cal, Instant now) {
  const auto [year_start, year_end] = calendar::period_bounds(cal, calendar::CalendarUnit::year, now);
  std::map<std::string, double> sums;
  for (const auto& e : entries) {
    if (!e.billable || !is_invoiced(e) || !e.start_time || !context.client_of(e)) continue;
    if (*e.start_time < year_start || !(*e.start_time < year_end)) continue;
    const double amount = e.frozen_earnings ? *e.frozen_earnings
                                            : static_cast<double>(context.billed_minutes(e, now)) / 60.0 *
                                                  context.entry_rate(e);
    sums[context.entry_currency(e)] += amount;
  }
  return currency_totals_sorted(sums);
}

}  // namespace

std::vector<CurrencyAmount> currency_totals_sorted(const std::map<std::string, double>& sums) {
  std::vector<CurrencyAmount> out;
  out.reserve(sums.size());
  for (const auto& [code, amount] : sums) out.push_back(CurrencyAmount{code, amount});
  return out;  // std::map orders its keys bytewise already
}

ReportKpis report_kpis(std::span<const TimeEntry> entries, Instant now, const EarningsContext& context) {
  ReportKpis k;
  std::map<std::string, double> sums;
  for (const auto& e : entries) {
    if (!context.client_of(e)) continue;
    const std::int64_t minutes = context.entry_minutes(e, now);
    k.total_minutes += minutes;
    if (e.billable) k.billable_minutes += minutes;
    sums[context.entry_currency(e)] += context.entry_earnings(e, now);
  }
  k.earnings_by_currency = currency_totals_sorted(sums);
  if (k.total_minutes >= 1) {
    const double total = static_cast<double>(k.total_minutes);
    k.billable_share = static_cast<double>(k.billable_minutes) / total;
    if (k.earnings_by_currency.size() == 1) k.effective_rate = k.earnings_by_currency.front().amount / (total / 60.0);
  }
  return k;
}

std::vector<ReportClientRow> report_client_rows(std::span<const TimeEntry> entries, Instant now,
                                                const EarningsContext& context, const Translate& translate) {
  struct ClientSlot {
    ReportClientRow row;
    ids::KeyMap<std::size_t> project_index;
  };
  std::vector<ClientSlot> slots;
  ids::KeyMap<std::size_t> client_index;
  std::string scratch;
  std::optional<std::string> unknown_client;
  std::optional<std::string> no_project;

  for (const auto& e : entries) {
    const Client* client = context.client_of(e);
    if (!client) continue;
    const std::string_view client_key = ids::key_view(client->id, scratch);
    auto cit = client_index.find(client_key);
    if (cit == client_index.end()) {
      cit = client_index.emplace(std::string(client_key), slots.size()).first;
      ClientSlot slot;
      slot.row.id = client->id;
      if (client->name) {
        slot.row.name = *client->name;
      } else {
        if (!unknown_client) unknown_client = fixed_text(translate, "reports.unknownClient");
        slot.row.name = *unknown_client;
      }
      slot.row.currency_code = context.entry_currency(e);
      slots.push_back(std::move(slot));
    }
    ClientSlot& slot = slots[cit->second];

    const auto* project = context.project_of(e);
    const std::string project_id = project ? project->id : "none:" + client->id;
    const std::string_view project_key = ids::key_view(project_id, scratch);
    auto pit = slot.project_index.find(project_key);
    if (pit == slot.project_index.end()) {
      pit = slot.project_index.emplace(std::string(project_key), slot.row.projects.size()).first;
      ReportProjectRow row;
      row.id = project_id;
      if (project && project->name) {
        row.name = *project->name;
      } else {
        if (!no_project) no_project = fixed_text(translate, "reports.noProject");
        row.name = *no_project;
      }
      slot.row.projects.push_back(std::move(row));
    }
    ReportProjectRow& project_row = slot.row.projects[pit->second];

    const std::int64_t minutes = context.entry_minutes(e, now);
    const double amount = context.entry_earnings(e, now);
    (e.billable ? slot.row.billable_minutes : slot.row.internal_minutes) += minutes;
    (e.billable ? project_row.billable_minutes : project_row.internal_minutes) += minutes;
    slot.row.earnings += amount;
    project_row.earnings += amount;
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

ReportData build_report(const report_periods::ReportQuery& query, const report_periods::DateRange& range,
                        const report_periods::ReportInputs& inputs, const EarningsContext& context,
                        const calendar::Calendar& cal, const Translate& translate, const BudgetRowMaker& budget_row,
                        Instant now) {
  ReportData data;
  data.query = query;
  data.range = range;
  data.kpis = report_kpis(inputs.entries, now, context);
  if (inputs.compare_entries) data.previous_kpis = report_kpis(*inputs.compare_entries, now, context);
  data.clients = report_client_rows(inputs.entries, now, context, translate);
  data.timeline = report_timeline::build_report_timeline(query, range, inputs.entries, context, cal, now);
  data.rhythm = report_timeline::build_rhythm(inputs.entries, context, cal, now);
  for (const auto& bp : inputs.budget_projects) {
    if (auto row = budget_row(bp.project, bp.entries, now, cal, context)) data.budgets.push_back(std::move(*row));
  }
  auto open = open_figures(inputs.billable_stopped_entries, context, cal, now);
  data.open_items = std::move(open.items);
  data.open_by_client = std::move(open.by_client);
  data.invoiced_this_year = invoiced_this_year(inputs.billable_stopped_entries, context, cal, now);
  return data;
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
