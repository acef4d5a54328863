#include "tavo_core/calc/earnings.hpp"

#include <cmath>
#include <limits>

#include "calc/ids.hpp"
#include "calc/json_values.hpp"
#include "calc/numeric.hpp"
#include "tavo_core/time.hpp"

namespace tavo_core::calc::earnings {

template <class Row>
EarningsContext::Rows<Row> EarningsContext::index_rows(std::vector<Row> rows) {
  Rows<Row> out;
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  out.by_key.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    keys.push_back(ids::key(rows[i].id));
    out.by_key.insert_or_assign(keys.back(), i);
  }
  out.by_stored_id.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) out.by_stored_id.insert_or_assign(rows[i].id, out.by_key.find(keys[i])->second);
  out.rows = std::move(rows);
  return out;
}

template <class Row>
const Row* EarningsContext::Rows<Row>::find(std::string_view id) const {
  if (auto stored = by_stored_id.find(id); stored != by_stored_id.end()) return &rows[stored->second];
  auto it = ids::is_key(id) ? by_key.find(id) : by_key.find(ids::key(id));
  return it == by_key.end() ? nullptr : &rows[it->second];
}

EarningsContext::EarningsContext(std::vector<Client> clients, std::vector<Project> projects,
                                 std::string default_currency, RoundingRule default_rule)
    : clients_(index_rows(std::move(clients))),
      projects_(index_rows(std::move(projects))),
      default_currency_(std::move(default_currency)),
      default_rule_(default_rule) {}

const Client* EarningsContext::client_by_id(std::string_view id) const { return clients_.find(id); }

const Project* EarningsContext::project_by_id(std::string_view id) const { return projects_.find(id); }

const Client* EarningsContext::client_of(const TimeEntry& entry) const {
  return entry.client_id ? client_by_id(*entry.client_id) : nullptr;
}

const Project* EarningsContext::project_of(const TimeEntry& entry) const {
  return entry.project_id ? project_by_id(*entry.project_id) : nullptr;
}

std::int64_t entry_minutes(const TimeEntry& entry, Instant now) {
  if (entry.is_running && entry.start_time) {
    const std::int64_t m = detail::trunc_i64(seconds_between(*entry.start_time, now) / 60.0);
    return m < 1 ? 0 : m;
  }
  return entry.duration.value_or(0);
}

RoundingRule EarningsContext::effective_rule(const TimeEntry& entry) const { return effective_rule(relations_of(entry)); }

std::int64_t EarningsContext::billed_minutes(const TimeEntry& entry, Instant now) const {
  return billed_minutes(entry, relations_of(entry), now);
}

double EarningsContext::entry_rate(const TimeEntry& entry) const { return entry_rate(relations_of(entry)); }

double EarningsContext::entry_earnings(const TimeEntry& entry, Instant now) const {
  return entry_earnings(entry, relations_of(entry), now);
}

const std::string& EarningsContext::entry_currency(const TimeEntry& entry) const {
  return entry_currency(relations_of(entry));
}

RoundingRule EarningsContext::effective_rule(const EntryRelations& relations) const {
  if (const Project* p = relations.project; p && p->rounding_increment_minutes > 0) {
    return RoundingRule{p->rounding_increment_minutes, rounding_mode_of(p->rounding_mode).value_or(default_rule_.mode)};
  }
  if (const Client* c = relations.client; c && c->rounding_increment_minutes >= 1) {
    return RoundingRule{c->rounding_increment_minutes, rounding_mode_of(c->rounding_mode).value_or(default_rule_.mode)};
  }
  return default_rule_;
}

std::int64_t EarningsContext::billed_minutes(const TimeEntry& entry, const EntryRelations& relations,
                                             Instant now) const {
  const std::int64_t m = entry_minutes(entry, now);
  if (m < 1) return 0;
  const RoundingRule rule = effective_rule(relations);
  if (rule.increment_minutes < 2) return m;
  const double q = static_cast<double>(m) / static_cast<double>(rule.increment_minutes);
  double steps = q;
  switch (rule.mode) {
    case RoundingMode::up:
      steps = std::ceil(q);
      break;
    case RoundingMode::down:
      steps = std::floor(q);
      break;
    case RoundingMode::nearest:
      steps = std::round(q);
      break;
  }
  const std::int64_t whole = detail::saturate_i64(steps);
  if (whole > std::numeric_limits<std::int64_t>::max() / rule.increment_minutes) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return whole * rule.increment_minutes;
}

double EarningsContext::entry_rate(const EntryRelations& relations) const {
  if (const Project* p = relations.project; p && p->hourly_rate > 0) return p->hourly_rate;
  if (const Client* c = relations.client) return c->hourly_rate;
  return 0;
}

double EarningsContext::entry_earnings(const TimeEntry& entry, const EntryRelations& relations, Instant now) const {
  if (entry.frozen_earnings && is_invoiced(entry)) return *entry.frozen_earnings;
  if (!entry.billable) return 0;
  return static_cast<double>(billed_minutes(entry, relations, now)) / 60.0 * entry_rate(relations);
}

const std::string& EarningsContext::entry_currency(const EntryRelations& relations) const {
  if (const Client* c = relations.client; c && c->currency_code && !c->currency_code->empty()) {
    return *c->currency_code;
  }
  return default_currency_;
}

namespace {

void tally_one(LiveTotal& total, const TimeEntry& entry, const EarningsContext& context, Instant now) {
  if (entry.is_running && entry.start_time) {
    total.running.push_back(RunningPart{entry.id, *entry.start_time, entry.billable, context.entry_rate(entry),
                                        context.effective_rule(entry)});
    return;
  }
  total.base_minutes += entry.duration.value_or(0);
  total.base_earnings += context.entry_earnings(entry, now);
}

}  // namespace

LiveTotal tally_entry_earnings(std::span<const TimeEntry* const> entries, const EarningsContext& context, Instant now,
                               const std::string& currency_code) {
  LiveTotal total;
  total.currency_code = currency_code;
  for (const TimeEntry* entry : entries) tally_one(total, *entry, context, now);
  return total;
}

LiveTotal tally_entry_earnings_by_value(std::span<const TimeEntry> entries, const EarningsContext& context,
                                        Instant now, const std::string& currency_code) {
  LiveTotal total;
  total.currency_code = currency_code;
  for (const TimeEntry& entry : entries) tally_one(total, entry, context, now);
  return total;
}

void to_json(nlohmann::ordered_json& j, const RoundingRule& rule) {
  j = nlohmann::ordered_json::object();
  j["incrementMinutes"] = rule.increment_minutes;
  j["mode"] = std::string(stored_text(rule.mode));
}

void to_json(nlohmann::ordered_json& j, const RunningPart& part) {
  j = nlohmann::ordered_json::object();
  j["entryId"] = part.entry_id;
  j["startedAt"] = json_values::instant(part.started_at);
  j["billable"] = part.billable;
  j["hourlyRate"] = json_values::number(part.hourly_rate);
  j["rounding"] = part.rounding;
}

void to_json(nlohmann::ordered_json& j, const LiveTotal& total) {
  j = nlohmann::ordered_json::object();
  j["baseMinutes"] = total.base_minutes;
  j["baseEarnings"] = json_values::number(total.base_earnings);
  j["currencyCode"] = total.currency_code;
  j["running"] = total.running;
}

}  // namespace tavo_core::calc::earnings
