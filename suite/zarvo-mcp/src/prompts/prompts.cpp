#include "prompts/prompts.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tavo_core/unicode.hpp"
#include "text/cleaners.hpp"

namespace zarvo_mcp::prompts {
namespace {

struct PromptArgument {
  std::string_view name;
  std::string_view description;
  bool required;
};

struct PromptDef {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::vector<PromptArgument> arguments;
};

const std::vector<PromptDef>& catalogue() {
  static const std::vector<PromptDef> defs = {
      {"week_review",
       "Week review of tracked time",
       "Review a week of Tavo time tracking: what was tracked, what is not billed yet, and gaps worth asking about.",
       {{"week", "Which week, e.g. \"last week\" or a start date (YYYY-MM-DD). Default: the current week.", false}}},
      {"prepare_invoice",
       "Prepare an invoice for a client",
       "Collect the unbilled, billable time of a client's projects so an invoice can be written in ranvo.",
       {{"client", "The client's name as shown in list_projects.", true}}},
      {"meeting_follow_up",
       "Follow up the latest meeting",
       "Recap the latest pelu meeting (summary, action items) and draft a follow-up message.",
       {}},
  };
  return defs;
}

constexpr std::string_view kRules =
    "Rules:\n"
    "- Use only the zarvo tools; they read local data and change nothing.\n"
    "- Respect the sensitive-data confirmation: pelu transcripts and ranvo financial data (invoices, offers, "
    "receipts, assets) enter this conversation. Pass sensitive_data_confirmed: true only after I explicitly "
    "confirmed that I want that data here; otherwise ask me first.\n"
    "- Ask me before invoking any action (invoke_action), and invoke only what I approved.\n"
    "- Answer in the user's language. Say plainly when data is missing instead of guessing.";

constexpr std::size_t kArgumentChars = 200;

// Runs of white space as single spaces, none at either end.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  bool gap = false;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && tavo_core::unicode::is_white_space(static_cast<char32_t>(c))) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

// Control characters to spaces, white space collapsed and trimmed, cut to 200 characters;
// nothing when that leaves no text or the value is no string.
std::optional<std::string> text_argument(const nlohmann::json& arguments, std::string_view name) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(name);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  const std::string collapsed = collapse_white_space(text::replace_control_chars(it->get_ref<const std::string&>()));
  std::string cut = text::first_chars(collapsed, kArgumentChars);
  if (cut.empty()) return std::nullopt;
  return cut;
}

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

std::string week_review_text(const std::optional<std::string>& week) {
  const std::string period =
      week ? "the week the user called " + quoted(*week) : std::string("the current week (Monday to today)");
  return "Review my tracked time in Tavo for " + period +
         ".\n"
         "1. Call list_nodes with node_type \"timeentry\" and keep the entries of that week (props.startTime).\n"
         "2. Summarise per day and per project: tracked hours, billable vs. not billable.\n"
         "3. Call get_engagement_summary: list what is billable but not invoiced yet, and the entries without a rate "
         "(rateMissing) or without a client (unassigned).\n"
         "4. Point out gaps worth asking me about: working days without entries, unusually long or overlapping "
         "entries, entries without a description.\n"
         "End with at most three short questions about those gaps.";
}

std::string prepare_invoice_text(const std::string& client) {
  return "Prepare an invoice for the client " + quoted(client) +
         ".\n"
         "1. Call list_projects and pick the projects whose client matches " +
         quoted(client) +
         " (case-insensitive); if none or several clients match, ask me which one I mean before going on.\n"
         "2. Call get_engagement_summary and take the ready entries of those projects (engagementId = project id): "
         "unbilled minutes, amount and currency per project.\n"
         "3. If it helps, call list_nodes with node_type \"timeentry\" to describe the work per project "
         "(descriptions, dates) for the invoice lines.\n"
         "4. Show a draft: one line per project with hours, rate and amount, plus the total, and mention entries "
         "without a rate or client that would be missing.\n"
         "Do not create the invoice: name the numbers to enter in ranvo, or ask whether to run an action if one is "
         "available.";
}

std::string meeting_follow_up_text() {
  return "Follow up my latest pelu meeting.\n"
         "1. The meeting content is sensitive: confirm with me that the latest meeting's summary, action items and "
         "transcript are to be read into this conversation, and only then call get_meeting_transcript without uuid "
         "and with sensitive_data_confirmed: true.\n"
         "2. Give a short recap: title, date, attendees, the key points of the summary.\n"
         "3. List the action items with their assignee and whether they are done.\n"
         "4. Draft a short follow-up message to the attendees with the decisions and open action items; do not send "
         "it, show it.";
}

}  // namespace

nlohmann::json list_json() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& def : catalogue()) {
    nlohmann::json arguments = nlohmann::json::array();
    for (const auto& argument : def.arguments)
      arguments.push_back(
          {{"name", argument.name}, {"description", argument.description}, {"required", argument.required}});
    out.push_back({{"name", def.name},
                   {"title", def.title},
                   {"description", def.description},
                   {"arguments", std::move(arguments)}});
  }
  return out;
}

tavo_core::Result<nlohmann::json, PromptError> get(const nlohmann::json& params) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string())
    return tavo_core::err(PromptError{"Invalid params: missing prompt name"});
  const std::string name = params["name"].get<std::string>();
  const PromptDef* def = nullptr;
  for (const auto& candidate : catalogue())
    if (candidate.name == name) def = &candidate;
  if (!def) return tavo_core::err(PromptError{"Invalid params: unknown prompt: " + name});
  const auto found = params.find("arguments");
  const nlohmann::json arguments = found != params.end() && found->is_object() ? *found : nlohmann::json::object();
  std::vector<std::optional<std::string>> values;
  for (const auto& argument : def->arguments) {
    values.push_back(text_argument(arguments, argument.name));
    if (argument.required && !values.back())
      return tavo_core::err(PromptError{"Invalid params: missing required argument: " + std::string(argument.name)});
  }
  std::string task;
  if (def->name == "week_review") task = week_review_text(values[0]);
  if (def->name == "prepare_invoice") task = prepare_invoice_text(*values[0]);
  if (def->name == "meeting_follow_up") task = meeting_follow_up_text();
  const std::string text = task + "\n\n" + std::string(kRules);
  return nlohmann::json{
      {"description", def->description},
      {"messages", nlohmann::json::array({{{"role", "user"}, {"content", {{"type", "text"}, {"text", text}}}}})}};
}

}  // namespace zarvo_mcp::prompts
