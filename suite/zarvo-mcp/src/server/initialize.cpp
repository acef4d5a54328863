#include "server/initialize.hpp"

#include <array>

#include "client/client.hpp"
#include "ui/views.hpp"

namespace zarvo_mcp::server {

const std::string_view SERVER_INSTRUCTIONS =
    "zarvo is a personal work suite. Tavo (app \"tavo\") does TIME-TRACKING / Zeiterfassung: billable work time on "
    "projects, through running timers and manual entries. It is NOT a countdown, alarm or pomodoro app. pelu holds "
    "meetings and transcripts; ranvo holds invoices, offers, receipts and fixed assets.\n"
    "\n"
    "Route suite requests directly:\n"
    "• pelu and meetings: for \"letzten Meetings\", \"recent meetings\" or a meeting list, list_nodes with node_type "
    "\"meeting\". For the latest single meeting's transcript, summary or action items, get_meeting_transcript "
    "without uuid. For open tasks or action items (\"offene Aufgaben\") across meetings, list_nodes with node_type "
    "\"task\" and keep those whose props.done is false; \"decision\" for decisions (Entscheidungen). Each links to "
    "its meeting over the edge raised_in.\n"
    "• Tavo, tavo, Zeiterfassung, timetracking: list_nodes with node_type \"timeentry\" for tracked time; "
    "list_projects first for \"Zeit für ein Projekt\" or a project's time, then filter or search by its name; "
    "get_engagement_summary for unbilled project time.\n"
    "• ranvo, Rechnungen, invoices: list_nodes with node_type \"invoice\"; Angebote or offers \"offer\"; Belege, "
    "Ausgaben, receipts or expenses \"expense\"; Anlagen, AfA or fixed assets \"asset\"; search or traverse to "
    "relate an invoice to a client or project.\n"
    "• Vux (video calls): list_nodes with node_type \"contact\" for its saved contacts (name only) and \"call\" for "
    "past calls (time, duration, participants' names).\n"
    "• zarvo without a specific application or data type: ask which application or data is meant before searching "
    "the shared graph.\n"
    "\n"
    "Privacy:\n"
    "• pelu transcripts may hold confidential personal or business information. pelu task and decision nodes carry "
    "the task text, the assignee's name and a quote from the meeting, so they need the same confirmation as "
    "transcripts.\n"
    "• ranvo invoices, offers, receipts and assets hold financial data.\n"
    "• Vux contact names and call participants are personal data: list or search them only when the user asked "
    "for them.\n"
    "• Call sensitive tools only when the user explicitly requested that data; answer a vague or broad request by "
    "asking first. Only then pass sensitive_data_confirmed: true.\n"
    "• The flag alone releases nothing: ranvo financial data and pelu meeting content are shown only when the user "
    "switched on \"Share content with AI assistants\" in that application's settings (MCP section) or allows it "
    "when this client asks. Otherwise they stay redacted, or the tool explains how the user can allow it.\n"
    "• Tool results enter the invoking AI client's context.\n"
    "\n"
    "Writes:\n"
    "• This server reads the local suite data; invoke_action and setup_tracking write.\n"
    "• invoke_action runs an action that changes data only after the user confirmed it: this client asks them, or "
    "the owning application asks in its own window. Read-only actions run directly.\n"
    "• A refusal means nothing was done: tell the user, do not retry.\n"
    "• setup_tracking writes only into a folder the user confirms or one of this client's workspace roots.\n"
    "\n"
    "Meeting nodes from search, get_node and list_nodes carry only title, time and attendees. For the transcript "
    "text or the AI summary of a pelu meeting, use get_meeting_transcript (without uuid for the most recent "
    "meeting).\n"
    "\n"
    "Two DIFFERENT Tavo requests — do not confuse them:\n"
    "• SET UP or LINK a folder for automatic tracking (\"set up tavo here\", \"link this repo\", \"track this "
    "folder in Tavo\"): setup_tracking with the absolute directory. It writes a \".tavo\" file and Claude Code hooks "
    "ONCE and does NOT start a timer. Pick the project through list_projects (which shows each project's client); "
    "client disambiguates projects of the same name.\n"
    "• START a timer NOW: invoke_action with \"tavo.quickTrack\" and a projectName parameter (case-insensitive, "
    "partial names allowed). If a timer is already running, quickTrack returns a warning instead of starting: "
    "relay it, ask whether to replace the running timer or run in parallel, then retry with mode \"replace\" or "
    "\"parallel\".\n"
    "\n"
    "Use list_projects to see trackable projects with their client, and list_actions for every action's schema.\n"
    "\n"
    "Actions that record or dictate (pelu), knock at or open a chat with a Vux contact, or join a Vux room are "
    "listed with mcpInvocable: false. Only the user can start them, in the zarvo applications; invoke_action "
    "refuses them. Do not try: tell the user they can start it from the application or its Ctrl/Cmd+K palette.";

namespace {

constexpr std::array<std::string_view, 3> kVersions = {"2025-06-18", "2025-03-26", "2024-11-05"};

std::string_view negotiated_version(const nlohmann::json& params) {
  if (!params.is_object()) return kVersions[0];
  const auto it = params.find("protocolVersion");
  if (it == params.end() || !it->is_string()) return kVersions[0];
  for (const auto version : kVersions)
    if (it->get_ref<const std::string&>() == version) return version;
  return kVersions[0];
}

}  // namespace

nlohmann::json handle_initialize(ServerState& state, const nlohmann::json& params) {
  const auto declared = client::capabilities(params);
  state.client_elicitation = declared.elicitation;
  state.client_roots = declared.roots;
  state.client_views = ui::client_supports_views(params);
  nlohmann::json capabilities = {{"tools", {{"listChanged", false}}}, {"prompts", {{"listChanged", false}}}};
  if (state.client_views) {
    capabilities["resources"] = {{"listChanged", false}};
    capabilities["extensions"] = {{std::string(ui::kExtension), {{"mimeTypes", nlohmann::json::array({ui::kViewMimeType})}}}};
  }
  return {{"protocolVersion", negotiated_version(params)},
          {"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "zarvo"}, {"version", kServerVersion}}},
          {"instructions", SERVER_INSTRUCTIONS}};
}

}  // namespace zarvo_mcp::server
