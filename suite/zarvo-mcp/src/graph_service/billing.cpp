#include "graph_service/billing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "graph_service/lookup.hpp"
#include "protocol/json_text.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_mcp::graph_service {
namespace {

constexpr auto kMaxInt = std::numeric_limits<std::int64_t>::max();
constexpr auto kMinInt = std::numeric_limits<std::int64_t>::min();

// A double cut or rounded beforehand, saturating at the range's ends.
std::int64_t saturating(double value) {
  if (value >= 9223372036854775807.0) return kMaxInt;
  if (value <= -9223372036854775808.0) return kMinInt;
  return static_cast<std::int64_t>(value);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMaxInt : kMinInt;
  return sum;
}

// A finite JSON number as a whole number: integers unchanged (saturating), fractions cut toward
// zero.
std::optional<std::int64_t> whole_number(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kMaxInt));
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return saturating(std::trunc(value));
  }
  return std::nullopt;
}

std::optional<std::string> non_empty_text(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

bool billable_flag(const nlohmann::json& object) {
  const auto it = object.find("billable");
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number_float()) return std::trunc(it->get<double>()) != 0.0;
  if (it->is_number()) return it->get<std::int64_t>() != 0;
  return false;
}

}  // namespace

std::optional<TimeEntryFacts> time_entry_facts(const zarvo_graph::NodeRecord& node) {
  const auto props = protocol::parse_or_none(node.props_json);
  if (!props || !props->is_object()) return std::nullopt;
  const auto minutes = whole_number(*props, "billedMinutes");
  if (!minutes) return std::nullopt;
  const auto rate = whole_number(*props, "effectiveRateCents");
  if (!rate) return std::nullopt;
  auto currency = non_empty_text(*props, "currencyCode");
  if (!currency) return std::nullopt;
  return TimeEntryFacts{node.urn.to_string(),
                        std::move(*currency),
                        non_empty_text(*props, "invoiceRef"),
                        non_empty_text(*props, "engagementId"),
                        non_empty_text(*props, "orgId"),
                        *minutes,
                        *rate,
                        billable_flag(*props)};
}

Readiness billing_readiness(const std::vector<TimeEntryFacts>& facts) {
  Readiness readiness;
  std::map<std::pair<std::string, std::string>, ReadinessRow> groups;
  for (const auto& fact : facts) {
    if (!fact.billable || fact.invoice_ref) continue;
    if (!fact.org_id) {
      readiness.unassigned.push_back(fact.urn);
      continue;
    }
    if (fact.rate_cents <= 0) {
      readiness.rate_missing.push_back(fact.urn);
      continue;
    }
    const double amount =
        std::round(static_cast<double>(fact.rate_cents) * (static_cast<double>(fact.billed_minutes) / 60.0));
    const std::string key = fact.engagement_id.value_or(std::string(kNoEngagementKey));
    auto [it, fresh] = groups.try_emplace({key, fact.currency_code});
    ReadinessRow& row = it->second;
    if (fresh) {
      row.engagement_id = key;
      row.currency = fact.currency_code;
    }
    row.ready_minutes = saturating_add(row.ready_minutes, fact.billed_minutes);
    row.ready_cents = saturating_add(row.ready_cents, saturating(amount));
    ++row.entry_count;
  }
  for (auto& [key, row] : groups) readiness.ready.push_back(std::move(row));
  std::sort(readiness.rate_missing.begin(), readiness.rate_missing.end());
  std::sort(readiness.unassigned.begin(), readiness.unassigned.end());
  return readiness;
}

zarvo_graph::GraphResult<std::string> engagement_summary(DataAccess& access) {
  auto reader = zarvo_graph::GraphReader::open(access.container);
  // Every time entry counts, read one row at a time: a cut at the newest few thousand would let
  // older unbilled time drop out of the summary without a sign.
  std::vector<TimeEntryFacts> facts;
  TAVO_TRY(reader.visit_nodes_of_type("timeentry", [&](zarvo_graph::NodeRecord&& node) {
    if (auto fact = time_entry_facts(node)) facts.push_back(std::move(*fact));
  }));
  TAVO_ASSIGN_OR_RETURN(const auto lookup, TimeEntryLookup::load(reader));
  const Readiness readiness = billing_readiness(facts);
  return protocol::pretty(nlohmann::json{{"rateMissing", readiness.rate_missing},
                                         {"ready", readiness_rows_json(readiness.ready, lookup)},
                                         {"scanned", facts.size()},
                                         {"unassigned", readiness.unassigned}});
}

}  // namespace zarvo_mcp::graph_service
