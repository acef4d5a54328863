#include "tavo_webhooks/payload.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_webhooks/records.hpp"

namespace tavo_webhooks::payload {
namespace {

using Json = nlohmann::json;

// Builds the data value, noting any number that JSON cannot hold.
class DataBuilder {
 public:
  explicit DataBuilder(const WebhookDataSource& source) : source_(source) {}

  bool numbers_valid() const { return valid_; }

  Json number(double value) {
    if (std::isfinite(value)) return value;
    valid_ = false;
    return nullptr;
  }

  Json client_summary(const std::optional<tavo_core::Client>& client) {
    if (!client) return Json{{"hourlyRate", 0}, {"id", ""}, {"name", ""}};
    return Json{{"hourlyRate", number(client->hourly_rate)}, {"id", client->id}, {"name", client->name.value_or("")}};
  }

  std::optional<tavo_core::Client> client_of(std::string_view id) {
    if (id.empty()) return std::nullopt;
    return source_.client(id);
  }

  Json operator()(const tavo_core::TimeEntry& entry, tavo_core::Instant at) {
    const auto client = entry.client_id ? source_.client(*entry.client_id) : std::nullopt;
    const auto project = entry.project_id ? source_.project(*entry.project_id) : std::nullopt;
    const std::int32_t total = project && !project->id.empty() ? source_.project_total_minutes(project->id) : 0;
    const EntryBilling billing = source_.entry_billing(entry, at);
    const MonthTotals month = source_.month_totals(at);
    const std::int32_t duration = entry.duration.value_or(0);
    Json project_object = project ? Json{{"description", project->project_description.value_or("")},
                                         {"hourlyRate", number(project->hourly_rate)},
                                         {"id", project->id},
                                         {"name", project->name.value_or("")},
                                         {"totalTime", total},
                                         {"totalTimeInHours", number(total / 60.0)}}
                                  : Json{{"description", ""}, {"hourlyRate", 0}, {"id", ""},
                                         {"name", ""},        {"totalTime", 0},  {"totalTimeInHours", 0}};
    return Json{{"billable", entry.billable},
                {"billedEarnings", number(billing.billed_earnings)},
                {"billedMinutes", billing.billed_minutes},
                {"client", client_summary(client)},
                {"createdAt", time_text(entry.created_at)},
                {"currency", billing.currency},
                {"description", entry.entry_description.value_or("")},
                {"duration", duration},
                {"durationInHours", number(duration / 60.0)},
                {"earnings", number(billing.earnings)},
                {"endTime", time_text(entry.end_time)},
                {"hourlyRate", number(billing.hourly_rate)},
                {"id", entry.id},
                {"isManual", entry.is_manual},
                {"isRunning", entry.is_running},
                {"notes", entry.notes.value_or("")},
                {"project", std::move(project_object)},
                {"startTime", time_text(entry.start_time)},
                {"totalHoursThisMonth", number(month.hours)},
                {"totallyEarnedThisMonth", number(month.earned)},
                {"updatedAt", time_text(entry.updated_at)}};
  }

  Json operator()(const tavo_core::Project& project, tavo_core::Instant) {
    return Json{{"client", client_summary(client_of(project.client_id))},
                {"createdAt", time_text(project.created_at)},
                {"description", project.project_description.value_or("")},
                {"hourlyRate", number(project.hourly_rate)},
                {"id", project.id},
                {"isActive", project.is_active},
                {"name", project.name.value_or("")},
                {"updatedAt", time_text(project.updated_at)}};
  }

  Json operator()(const ProjectUpdate& change, tavo_core::Instant) {
    const auto& project = change.project;
    return Json{{"client", client_summary(client_of(project.client_id))},
                {"createdAt", time_text(project.created_at)},
                {"id", project.id},
                {"isActive", project.is_active},
                {"newValues", {{"description", project.project_description.value_or("")},
                               {"hourlyRate", number(project.hourly_rate)},
                               {"name", project.name.value_or("")}}},
                {"oldValues", {{"description", change.old_description},
                               {"hourlyRate", number(change.old_hourly_rate)},
                               {"name", change.old_name}}},
                {"updatedAt", time_text(project.updated_at)}};
  }

  Json operator()(const tavo_core::Client& client, tavo_core::Instant) {
    return Json{{"color", client.color.value_or("")},
                {"createdAt", time_text(client.created_at)},
                {"hourlyRate", number(client.hourly_rate)},
                {"id", client.id},
                {"isActive", client.is_active},
                {"name", client.name.value_or("")},
                {"updatedAt", time_text(client.updated_at)}};
  }

  Json operator()(const ClientUpdate& change, tavo_core::Instant) {
    const auto& client = change.client;
    return Json{{"createdAt", time_text(client.created_at)},
                {"id", client.id},
                {"isActive", client.is_active},
                {"newValues", {{"color", client.color.value_or("")},
                               {"hourlyRate", number(client.hourly_rate)},
                               {"name", client.name.value_or("")}}},
                {"oldValues", {{"color", change.old_color},
                               {"hourlyRate", number(change.old_hourly_rate)},
                               {"name", change.old_name}}},
                {"updatedAt", time_text(client.updated_at)}};
  }

 private:
  const WebhookDataSource& source_;
  bool valid_ = true;
};

bool all_finite(const Json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (!all_finite(item)) return false;
    }
  }
  return true;
}

}  // namespace

std::string time_text(const std::optional<tavo_core::Instant>& at) {
  if (!at) return "";
  const auto whole = tavo_core::Instant::from_parts(at->date(), at->seconds_of_day(), 0);
  return whole ? tavo_core::format_rfc3339_utc(*whole) : "";
}

tavo_core::Result<void, JsonWriteError> write_json(const Json& value, bool pretty, std::string& out) {
  if (!all_finite(value)) return tavo_core::err(JsonWriteError{});
  tavo_core::json_writer::append_value(out, value,
                                       {.pretty = pretty, .escape_slashes = true, .sort_keys = true,
                                        .blank_before_colon = true, .plain_doubles = true});
  return tavo_core::ok;
}

tavo_core::Result<std::string, std::string> build_payload(tavo_core::WebhookEvent event, const WebhookData& data,
                                                          const WebhookDataSource& source, tavo_core::Instant at) {
  DataBuilder builder(source);
  Json body = Json::object();
  body["data"] = std::visit([&](const auto& subject) { return builder(subject, at); }, data);
  if (!builder.numbers_valid()) {
    tavo_core::log::error(kLogTarget, "{}", kNonFinite);
    return tavo_core::err(std::string(kNonFinite));
  }
  body["event"] = std::string(event.name());
  body["timestamp"] = time_text(at);
  std::string text;
  if (auto written = write_json(body, true, text); !written) {
    const std::string line = "JSON serialization failed: " + written.error().text;
    tavo_core::log::error(kLogTarget, "{}", line);
    return tavo_core::err(line);
  }
  return text;
}

std::string build_test_payload(tavo_core::Instant at) {
  const std::int64_t micros = at.unix_seconds() * 1'000'000 + at.nanos() / 1000;
  const Json body = {{"event", "test"},
                     {"message", "Test webhook delivery from Tavo"},
                     {"timestamp", static_cast<double>(micros) / 1e6}};
  std::string text;
  if (!write_json(body, false, text)) return "{}";
  return text;
}

std::optional<std::string> payload_timestamp(std::string_view body) {
  auto tree = tavo_core::json_reader::read(body);
  if (!tree || !tree->is_object()) return std::nullopt;
  auto it = tree->find("timestamp");
  if (it == tree->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace tavo_webhooks::payload
