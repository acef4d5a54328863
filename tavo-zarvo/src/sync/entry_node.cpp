#include "tavo_zarvo/sync/entry_node.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "tavo_core/json_writer.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/time.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace tavo_zarvo::sync {
namespace {

namespace json_writer = tavo_core::json_writer;

// Members appended in ascending key bytes, no white space: the caller names them in that order.
class ObjectText {
 public:
  ObjectText() { out_.reserve(384); }
  ObjectText& string(std::string_view key, std::string_view value) {
    open(key);
    json_writer::append_string(out_, value);
    return *this;
  }
  ObjectText& integer(std::string_view key, std::int64_t value) {
    open(key);
    json_writer::append_integer(out_, value);
    return *this;
  }
  ObjectText& boolean(std::string_view key, bool value) {
    open(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  std::string done() && {
    out_ += out_.empty() ? "{}" : "}";
    return std::move(out_);
  }

 private:
  // The keys are plain ASCII names that need no escape.
  void open(std::string_view key) {
    out_ += out_.empty() ? '{' : ',';
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  std::string out_;
};

// Rounded to the millisecond, RFC 3339 in UTC: 2025-03-04T08:15:00.000Z.
std::string suite_time_text(const tavo_core::Instant& instant) {
  const auto t = zarvo_graph::db::to_suite_millis(instant);
  const auto day = t.date();
  const auto millis = static_cast<unsigned>(t.nanos() / 1'000'000);
  if (auto text = tavo_core::civil_millis_text(day, t.hour(), t.minute(), t.second(), millis, 'T', "Z")) {
    return std::move(*text);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", day.year(), day.month(), day.day(), t.hour(),
                     t.minute(), t.second(), millis);
}

// Half away from zero, saturated; not-a-number gives 0.
std::int64_t rate_cents(double rate) {
  const double cents = std::round(rate * 100.0);
  if (std::isnan(cents)) return 0;
  if (cents >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (cents <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cents);
}

std::int64_t whole_seconds_between(const tavo_core::Instant& start, const tavo_core::Instant& end) {
  const std::int64_t nanos = (end.unix_seconds() - start.unix_seconds()) * 1'000'000'000 +
                             (static_cast<std::int64_t>(end.nanos()) - static_cast<std::int64_t>(start.nanos()));
  return nanos > 0 ? nanos / 1'000'000'000 : 0;
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

zarvo_graph::SuiteUrn time_entry_urn(const std::string& entry_id) {
  return zarvo_graph::SuiteUrn{zarvo_graph::SuiteApp::Tavo, "timeentry", entry_id};
}

std::optional<zarvo_graph::NodeRecord> time_entry_node(const EntryPricing& pricing, const EntryNodeContext& context,
                                                       tavo_core::Instant pass_time, zarvo_graph::GraphReader* reader) {
  const auto& entry = context.entry;
  if (entry.id.empty() || !entry.start_time) return std::nullopt;
  const auto* project = context.project;
  const auto* client = context.client;

  auto terms = pricing.terms(context, pass_time);
  double rate = terms.rate;
  std::string currency = std::move(terms.currency_code);
  if (reader && rate <= 0.0 && project && present(project->zg_engagement_id)) {
    if (auto engagement = reader->engagement(*project->zg_engagement_id); engagement && *engagement) {
      const auto& found = **engagement;
      if (found.default_hourly_rate && *found.default_hourly_rate > 0.0) {
        rate = *found.default_hourly_rate;
        if (present(found.currency_code)) currency = *found.currency_code;
      }
    }
  }

  const std::int32_t duration = entry.duration.value_or(0);
  ObjectText props;
  props.boolean("billable", entry.billable)
      .integer("billedMinutes", terms.billed_minutes)
      .string("currencyCode", currency)
      .string("description", entry.entry_description.value_or(""))
      .integer("durationMinutes", duration);
  if (entry.end_time) props.integer("durationSeconds", whole_seconds_between(*entry.start_time, *entry.end_time));
  props.integer("effectiveRateCents", rate_cents(rate));
  if (entry.end_time) props.string("endTime", suite_time_text(*entry.end_time));
  if (project && present(project->zg_engagement_id)) props.string("engagementId", *project->zg_engagement_id);
  if (present(entry.zg_invoice_ref)) props.string("invoiceRef", *entry.zg_invoice_ref);
  props.boolean("isManual", entry.is_manual);
  if (client && present(client->zg_org_id)) props.string("orgId", *client->zg_org_id);
  props.integer("roundingIncrementMinutes", terms.rule.increment_minutes)
      .string("roundingMode", tavo_core::stored_text(terms.rule.mode))
      .string("startTime", suite_time_text(*entry.start_time));

  const std::optional<std::string> project_name = project ? project->name : std::nullopt;
  std::string title;
  if (present(entry.entry_description)) {
    title = *entry.entry_description;
  } else if (project_name) {
    title = *project_name;
  } else {
    title = "Zeiteintrag";
  }
  std::string subtitle = std::to_string(duration) + (project_name ? " min · " + *project_name : " min");
  std::string search;
  for (const auto* part : {&entry.entry_description, &project_name, client ? &client->name : nullptr}) {
    if (!part || !present(*part)) continue;
    if (!search.empty()) search += ' ';
    search += **part;
  }
  return zarvo_graph::NodeRecord::new_node(time_entry_urn(entry.id), std::move(title), pass_time)
      .with_subtitle(std::move(subtitle))
      .with_timestamp(entry.start_time)
      .with_props_json(std::move(props).done())
      .with_search_text(std::move(search));
}

zarvo_graph::GraphResult<bool> replace_for_edges(zarvo_graph::core_store::CoreStore& core,
                                                 zarvo_graph::GraphReader& reader, const std::string& entry_id,
                                                 const std::optional<std::string>& engagement_id,
                                                 tavo_core::Instant pass_time) {
  if (entry_id.empty()) return false;
  namespace core_store = zarvo_graph::core_store;
  const auto node_urn = time_entry_urn(entry_id);
  // Edges come back with their URNs parsed (ids lower-cased); compare in that form.
  const auto node_key = zarvo_graph::SuiteUrn::parse(node_urn.to_string());
  std::optional<zarvo_graph::SuiteUrn> wanted;
  if (engagement_id && !engagement_id->empty()) {
    wanted = zarvo_graph::SuiteUrn{zarvo_graph::SuiteApp::Core, "engagement", *engagement_id};
  }
  const auto wanted_key = wanted ? zarvo_graph::SuiteUrn::parse(wanted->to_string()) : std::nullopt;

  TAVO_ASSIGN_OR_RETURN(const auto edges,
                        reader.edges(node_urn, std::vector<zarvo_graph::EdgeType>{zarvo_graph::EdgeType::For}));
  bool deleted = false;
  bool target_present = false;
  for (const auto& [edge, node] : edges) {
    if (edge.from_urn != node_key || edge.to_urn.type != "engagement") continue;
    if (wanted_key && edge.to_urn == *wanted_key) {
      target_present = true;
      continue;
    }
    TAVO_TRY(core.delete_edge(core_store::kCoreWriteWait, edge.from_urn, edge.to_urn, zarvo_graph::EdgeType::For));
    deleted = true;
  }
  if (wanted && !target_present) {
    const core_store::NewEdge edge{tavo_core::random_uuid_text(), node_urn, *wanted, zarvo_graph::EdgeType::For,
                                   std::nullopt, zarvo_graph::SuiteApp::Tavo, pass_time};
    TAVO_TRY(core.upsert_edge(core_store::kCoreWriteWait, edge));
    return true;
  }
  return deleted;
}

}  // namespace tavo_zarvo::sync
