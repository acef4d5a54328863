#include "tavo_core/calc/timesheet.hpp"

#include <algorithm>

#include "calc/ids.hpp"

namespace tavo_core::calc::timesheet {
namespace {


constexpr std::string_view kNoDescription = "\u2014";

bool of_client(const TimeEntry& e, const Client& client) {
  return e.client_id && ids::equal(*e.client_id, client.id);
}

}  // namespace

TimesheetRows timesheet_rows(const Client& client, std::span<const TimeEntry> entries, std::optional<Instant>,
                             std::optional<Instant>, Instant now, const earnings::EarningsContext& context,
                             const Translate& translate) {
  std::vector<const TimeEntry*> selected;
  for (const auto& e : entries) {
    if (of_client(e, client) && !e.is_running && e.start_time) selected.push_back(&e);
  }
  std::stable_sort(selected.begin(), selected.end(),
                   [](const TimeEntry* a, const TimeEntry* b) { return *a->start_time < *b->start_time; });

  TimesheetRows out;
  out.rows.reserve(selected.size());
  for (const TimeEntry* e : selected) {
    UtcTimesheetRow row;
    row.description = e->entry_description && !e->entry_description->empty() ? *e->entry_description
                                                                              : std::string(kNoDescription);
    row.minutes = context.entry_minutes(*e, now);
    row.earnings = context.entry_earnings(*e, now);
    row.start = *e->start_time;
    row.billable = e->billable;
    out.total_minutes += row.minutes;
    if (row.billable) out.billable_minutes += row.minutes;
    out.total_earnings += row.earnings;
    out.rows.push_back(std::move(row));
  }
  out.client_name = client.name ? *client.name : fixed_text(translate, "client.unknown");
  out.client_currency =
      client.currency_code && !client.currency_code->empty() ? *client.currency_code : context.default_currency();
  return out;
}

std::optional<TimesheetData> timesheet_for_client(std::string_view client_id, std::optional<Instant> start,
                                                  std::optional<Instant> end, std::span<const TimeEntry> entries,
                                                  const earnings::EarningsContext& context,
                                                  const calendar::Calendar& cal, const Translate& translate,
                                                  Instant now) {
  const Client* client = context.client_by_id(client_id);
  if (!client) return std::nullopt;

  Instant period_start;
  if (start) {
    period_start = *start;
  } else {
    std::optional<Instant> earliest;
    for (const auto& e : entries) {
      if (e.start_time && of_client(e, *client) && (!earliest || *e.start_time < *earliest)) earliest = e.start_time;
    }
    period_start = earliest ? *earliest : calendar::local_day_start(cal, now);
  }

  auto part = timesheet_rows(*client, entries, period_start, end, now, context, translate);
  TimesheetData data;
  data.client_name = std::move(part.client_name);
  data.client_currency = std::move(part.client_currency);
  data.default_currency = context.default_currency();
  data.rows.reserve(part.rows.size());
  for (auto& r : part.rows) {
    data.rows.push_back(TimesheetRow{std::move(r.description), r.minutes, r.earnings, calendar::to_local(cal, r.start),
                                     r.billable});
  }
  data.total_minutes = part.total_minutes;
  data.billable_minutes = part.billable_minutes;
  data.total_earnings = part.total_earnings;
  data.start = calendar::to_local(cal, period_start);
  if (end) data.end = calendar::to_local(cal, *end);
  return data;
}

}  // namespace tavo_core::calc::timesheet
