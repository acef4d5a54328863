#include "tavo_core/calc/earnings.hpp"

#include <cmath>
#include <limits>

#include "calc/ids.hpp"
#include "calc/json_values.hpp"
#include "calc/numeric.hpp"
#include "tavo_core/time.hpp"

namespace tavo_core::calc::earnings {


EarningsContext::EarningsContext(std::vector<Client> clients, std::vector<Project> projects,
                                 std::string default_currency, RoundingRule default_rule)
    : default_currency_(std::move(default_currency)), default_rule_(default_rule) {
  clients_.reserve(clients.size());
  for (auto& c : clients) clients_.insert_or_assign(ids::key(c.id), std::move(c));
  projects_.reserve(projects.size());
  for (auto& p : projects) projects_.insert_or_assign(ids::key(p.id), std::move(p));
}

namespace {

template <class Map>
const typename Map::mapped_type* find_by_id(const Map& map, std::string_view id) {
  auto it = ids::is_key(id) ? map.find(id) : map.find(ids::key(id));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const Client* EarningsContext::client_by_id(std::string_view id) const { return find_by_id(clients_, id); }

const Project* EarningsContext::project_by_id(std::string_view id) const { return find_by_id(projects_, id); }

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

RoundingRule EarningsContext::effective_rule(const TimeEntry& entry) const {
  if (const Project* p = project_of(entry); p && p->rounding_increment_minutes > 0) {
    return RoundingRule{p->rounding_increment_minutes, rounding_mode_of(p->rounding_mode).value_or(default_rule_.mode)};
  }
  if (const Client* c = client_of(entry); c && c->rounding_increment_minutes >= 1) {
    return RoundingRule{c->rounding_increment_minutes, rounding_mode_of(c->rounding_mode).value_or(default_rule_.mode)};
  }
  return default_rule_;
}

std::int64_t EarningsContext::billed_minutes(const TimeEntry& entry, Instant now) const {
  const std::int64_t m = entry_minutes(entry, now);
  if (m < 1) return 0;
  const RoundingRule rule = effective_rule(entry);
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

double EarningsContext::entry_rate(const TimeEntry& entry) const {
  if (const Project* p = project_of(entry); p && p->hourly_rate > 0) return p->hourly_rate;
  if (const Client* c = client_of(entry)) return c->hourly_rate;
  return 0;
}

double EarningsContext::entry_earnings(const TimeEntry& entry, Instant now) const {
  if (entry.frozen_earnings && is_invoiced(entry)) return *entry.frozen_earnings;
  if (!entry.billable) return 0;
  return static_cast<double>(billed_minutes(entry, now)) / 60.0 * entry_rate(entry);
}

const std::string& EarningsContext::entry_currency(const TimeEntry& entry) const {
  if (const Client* c = client_of(entry); c && c->currency_code && !c->currency_code->empty()) {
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
