#include "suite_intent/facts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "tavo_core/json_writer.hpp"
#include "zarvo_mcp/suite_intent/param_order.hpp"

namespace zarvo_mcp::suite_intent {
namespace {

struct Label {
  std::string_view name;
  std::string_view de;
  std::string_view en;
};
constexpr std::array<Label, 13> kLabels = {{
    {"projectId", "Projekt", "Project"},
    {"projectName", "Projekt", "Project"},
    {"clientName", "Kunde", "Client"},
    {"name", "Name", "Name"},
    {"day", "Tag", "Day"},
    {"duration", "Dauer", "Duration"},
    {"start", "Beginn", "Start"},
    {"end", "Ende", "End"},
    {"description", "Beschreibung", "Description"},
    {"mode", "Laufender Timer", "Running timer"},
    {"billable", "Abrechenbar", "Billable"},
    {"hourlyRate", "Stundensatz", "Hourly rate"},
    {"notes", "Notizen", "Notes"},
}};

constexpr std::array<std::string_view, 7> kGermanWeekdays = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
constexpr std::array<std::string_view, 7> kEnglishWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool has_fact(const std::vector<ProposalFact>& facts, std::string_view name) {
  return std::any_of(facts.begin(), facts.end(), [&](const ProposalFact& f) { return f.id == name; });
}

std::string date_and_time(const FixedTime& time, bool german) {
  const auto local = time.local();
  const auto date = local.date();
  if (german)
    return fmt::format("{:02}.{:02}.{:04}, {:02}:{:02}", date.day(), date.month(), date.year(), local.hour(), local.minute());
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", date.year(), date.month(), date.day(), local.hour(), local.minute());
}

std::string day_text(const tavo_core::Date& date, bool german) {
  const auto weekday = date.weekday() - 1;
  if (german)
    return fmt::format("{}, {:02}.{:02}.{:04}", kGermanWeekdays[weekday], date.day(), date.month(), date.year());
  return fmt::format("{}, {:04}-{:02}-{:02}", kEnglishWeekdays[weekday], date.year(), date.month(), date.day());
}

std::string value_text(const nlohmann::json& value, bool german) {
  if (value.is_boolean()) return value.get<bool>() ? (german ? "ja" : "yes") : (german ? "nein" : "no");
  if (value.is_string()) return value.get<std::string>();
  return tavo_core::json_writer::to_text(value);
}

}  // namespace

std::string fact_label(std::string_view name, bool german) {
  for (const auto& label : kLabels)
    if (label.name == name) return std::string(german ? label.de : label.en);
  return std::string(name);
}

void push_fact(std::vector<ProposalFact>& facts, std::string_view language, std::string_view name, std::string value,
               bool assumed, std::optional<FactChoice> choice) {
  facts.push_back({std::string(name), fact_label(name, language == "de"), std::move(value), assumed, std::move(choice)});
}

bool explicitly_stated(const IntentCandidate& candidate, std::string_view name) {
  return candidate.params.contains(std::string(name)) && !lists_name(candidate.assumed, name);
}

void build_facts(std::vector<ProposalFact>& facts, const nlohmann::json& params,
                 const std::map<std::string, FixedTime>& resolved, const std::vector<std::string>& assumed,
                 const IntentCandidate& candidate, std::string_view language) {
  const bool german = language == "de";
  const auto start = resolved.find("start");
  const auto end = resolved.find("end");
  const bool one_day = start != resolved.end() && end != resolved.end() &&
                       start->second.local().date() == end->second.local().date();
  if (one_day) {
    const bool stated_start = explicitly_stated(candidate, "start");
    const bool stated_end = explicitly_stated(candidate, "end");
    push_fact(facts, language, "day", day_text(start->second.local().date(), german), !stated_start && !stated_end);
    const auto minutes = (end->second.utc.unix_seconds() - start->second.utc.unix_seconds()) / 60;
    const bool duration_assumed = !candidate.duration_minutes && !(stated_start && stated_end);
    push_fact(facts, language, "duration", fmt::format("{}:{:02}", minutes / 60, minutes % 60), duration_assumed);
    const auto local = start->second.local();
    push_fact(facts, language, "start", fmt::format("{:02}:{:02}", local.hour(), local.minute()), lists_name(assumed, "start"));
  }
  std::vector<std::string> rest;
  for (const auto& [name, value] : params.items()) {
    if (has_fact(facts, name) || (one_day && name == "end")) continue;
    rest.push_back(name);
  }
  std::stable_sort(rest.begin(), rest.end(), [](const std::string& a, const std::string& b) { return param_sorts_before(a, b); });
  for (const auto& name : rest) {
    const auto time = resolved.find(name);
    std::string shown = time != resolved.end() ? date_and_time(time->second, german) : value_text(params[name], german);
    push_fact(facts, language, name, std::move(shown), lists_name(assumed, name));
  }
  std::stable_sort(facts.begin(), facts.end(),
                   [](const ProposalFact& a, const ProposalFact& b) { return param_sorts_before(a.id, b.id); });
}

}  // namespace zarvo_mcp::suite_intent
