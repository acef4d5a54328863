// The tool catalogue: names, descriptions for the model and argument schemas. Defaults and
// allowed values live only in the description texts; the router applies them.

#include "server/tools.hpp"

namespace zarvo_mcp::server {
namespace {

constexpr std::string_view kSearchConfirmed =
    "True only when the user explicitly requested that sensitive data: invoice, offer, expense and asset nodes then "
    "include amounts (subtitle, props); pelu task and decision nodes are then searched too, with their text, "
    "assignee and meeting quote.";
constexpr std::string_view kNodeConfirmed =
    "True only when the user explicitly requested that sensitive data: invoice, offer, expense and asset nodes then "
    "include amounts (subtitle, props); pelu task and decision nodes their text, assignee and meeting quote.";
constexpr std::string_view kListConfirmed =
    "Required true for invoice, offer, expense and asset (financial data) and for task and decision (meeting "
    "content): the user explicitly requested that sensitive data.";

constexpr std::string_view kNodeGate =
    " Invoice, offer, expense and asset nodes show only URN, type and title, and pelu task and decision nodes only "
    "URN and type, unless sensitive_data_confirmed is true and the user allowed it (the app's \"Share content with "
    "AI assistants\" switch, or this client asks them).";

nlohmann::json property(std::string_view type, std::string_view description) {
  return {{"type", type}, {"description", description}};
}

struct Property {
  std::string_view name;
  nlohmann::json schema;
};

nlohmann::json tool(std::string_view name, std::string description, const std::vector<Property>& properties,
                    std::optional<std::string_view> required) {
  nlohmann::json schema = {{"type", "object"}, {"properties", nlohmann::json::object()}};
  for (const auto& p : properties) schema["properties"][std::string(p.name)] = p.schema;
  if (required) schema["required"] = nlohmann::json::array({*required});
  return {{"name", name}, {"description", std::move(description)}, {"inputSchema", std::move(schema)}};
}

}  // namespace

nlohmann::json tool_definitions() {
  nlohmann::json tools = nlohmann::json::array();
  tools.push_back(tool(
      "search",
      "Full-text search across the whole zarvo graph: pelu meetings, Tavo time entries, and ranvo invoices, offers, "
      "receipts and assets. Use it for a general suite request, or to find a project, client, meeting or invoice by "
      "name. Returns matching nodes with URN, title and type. Invoice, offer, expense and asset nodes show only URN, "
      "type and title unless sensitive_data_confirmed is true and the user allowed it (ranvo's \"Share content with "
      "AI assistants\" switch, or this client asks them); pelu task and decision nodes are not searched at all "
      "without that (pelu's switch).",
      {{"query", property("string", "Search term(s).")},
       {"limit", property("integer", "Max results (default 30).")},
       {"sensitive_data_confirmed", property("boolean", kSearchConfirmed)}},
      "query"));
  tools.push_back(tool("get_node",
                       "Returns a node and its direct neighbours (both edge directions). URNs have the form "
                       "zarvo:<app>/<type>/<id>." +
                           std::string(kNodeGate),
                       {{"urn", property("string", "Node URN, e.g. zarvo:pelu/meeting/<uuid>.")},
                        {"sensitive_data_confirmed", property("boolean", kNodeConfirmed)}},
                       "urn"));
  nlohmann::json edge_types = property(
      "array", "e.g. [\"tracked_as\",\"for\",\"raised_in\"] (raised_in: pelu task/decision → its meeting); empty = all.");
  edge_types["items"] = {{"type", "string"}};
  tools.push_back(tool("traverse",
                       "Breadth-first walk from a node over given edge types (empty = all) up to a depth." +
                           std::string(kNodeGate),
                       {{"from", property("string", "Start node URN.")},
                        {"edge_types", edge_types},
                        {"depth", property("integer", "Hops (default 2).")},
                        {"sensitive_data_confirmed", property("boolean", kNodeConfirmed)}},
                       "from"));
  tools.push_back(tool(
      "list_projects",
      "Lists the projects you track time on: the shared Client>Project structure (engagements) maintained by Tavo. "
      "Use it first for German requests such as \"Zeit für ein Projekt\" and \"Zeiterfassung für <Projekt>\", or the "
      "English \"time for project\". Returns id, name, client (the organisation the project belongs to, when set), "
      "hourly rate and status. Use the client to tell same-named projects apart (and pass it to setup_tracking), to "
      "resolve a project name to its id, or pass the name straight to the action \"tavo.quickTrack\".",
      {{"active_only", property("boolean", "Only active projects (default true).")}}, std::nullopt));
  tools.push_back(tool(
      "list_actions",
      "Lists the app-provided actions registered in the graph, each with a description and a parameter schema. "
      "These include Tavo TIME-TRACKING / Zeiterfassung actions (start or stop a work-time timer, add or edit "
      "entries), not countdowns or pomodoros. Execute one through invoke_action, except those with mcpInvocable: "
      "false (recording, dictation, knocking at or chatting with a contact, joining a room): only the user can start "
      "those, in the suite applications.",
      {{"app", property("string", "Filter by app: pelu | tavo | ranvo.")}}, std::nullopt));
  tools.push_back(tool(
      "invoke_action",
      "Executes a registered app action, most commonly Tavo TIME-TRACKING / Zeiterfassung: start or stop a "
      "work-time timer, or add or edit a time entry (NOT a countdown or pomodoro). To start tracking by project "
      "name, use the action id \"tavo.quickTrack\" with a projectName parameter. Only actions listed by list_actions "
      "are allowed, and never one with mcpInvocable: false: the user starts those in the applications; such a call "
      "is refused and starts nothing. An action that changes data runs only after the USER confirmed it: either this "
      "client asks them (MCP elicitation), or the owning application asks in its own window (the answer is {queued} "
      "until they answer); without either, the call is refused and nothing is done. Read-only actions run directly. "
      "The MCP enqueues the request and the owning app runs it in-process. Results: {ok,result} on success; "
      "{ok:false,error} on failure (for example an unknown or ambiguous project name, with candidates); {error} for "
      "a refused action; {queued} when the application did not respond in time; a request the app does not take up "
      "within 2 minutes expires unrun.",
      {{"action_id", property("string", "Action id from list_actions, e.g. tavo.quickTrack.")},
       {"params", property("object", "Parameters per the action's paramSchema (see list_actions).")}},
      "action_id"));
  tools.push_back(tool(
      "get_meeting_transcript",
      "SENSITIVE: the full detail of a pelu meeting, read directly from the meetings application's local database: "
      "the complete transcript (every segment with speaker label and timing), the latest AI summary (markdown), "
      "action items and attendees. The results enter the invoking AI client's context: call it only after the user "
      "explicitly requested this meeting content, otherwise ask for confirmation. Set sensitive_data_confirmed: true "
      "only for that explicit request; the content is returned only when the user also allowed it (pelu's \"Share "
      "content with AI assistants\" switch, or this client asks them). For \"letztes Meeting\", \"latest meeting\" "
      "or the newest meeting's transcript, leave out uuid. The graph tools (search, get_node, list_nodes) carry only "
      "title, time and attendees of meetings; they do NOT have transcript text or summary. Requires the meetings "
      "application installed on this machine, because it reads that application's local \"pelu.sqlite\".",
      {{"uuid", property("string",
                         "Meeting UUID, or full URN zarvo:pelu/meeting/<uuid> (e.g. from search/list_nodes). Omit for "
                         "the most recent meeting.")},
       {"sensitive_data_confirmed",
        property("boolean",
                 "Required true: the user explicitly requested this sensitive transcript, summary or action items.")}},
      std::nullopt));
  tools.push_back(tool(
      "list_nodes",
      "Lists graph nodes of a given type across all suite applications: \"meeting\" for pelu or \"letzten "
      "Meetings\"; \"timeentry\" for Tavo Zeiterfassung, timetracking or time spent; \"invoice\" for ranvo "
      "Rechnungen or invoices; \"offer\" for Angebote; \"expense\" for Belege, receipts or expenses; \"asset\" for "
      "Anlagen or fixed assets; \"contact\" for Vux contacts (names; personal data); \"call\" for past Vux calls "
      "(participants' names; personal data); \"task\" for pelu open tasks or action items (open means props.done is "
      "false); \"decision\" for pelu decisions. Tasks and decisions are each linked to their meeting by the edge "
      "raised_in. SENSITIVE for invoice, offer, expense and asset (financial data) and for task and decision (task "
      "text, assignee name, meeting quote): the data enters the invoking AI client's context, so list them only "
      "after the user explicitly requested them, and pass sensitive_data_confirmed: true; they are returned only "
      "when the user also allowed it (the app's switch, or this client asks them). Read-only. For billing "
      "readiness use get_engagement_summary.",
      {{"node_type",
        property("string", "meeting | timeentry | invoice | offer | expense | asset | contact | call | task | decision")},
       {"limit", property("integer", "Max results (default 200).")},
       {"sensitive_data_confirmed", property("boolean", kListConfirmed)}},
      "node_type"));
  tools.push_back(tool(
      "get_engagement_summary",
      "Billing readiness across all clients/projects: per engagement (engagementId, plus projectName and client "
      "when known) the billable, not-yet-invoiced minutes×rate that are READY to invoice, and the leaks: entries "
      "missing a rate (rateMissing) or missing a client (unassigned). Use this to find billable time sitting "
      "unbilled. Read-only.",
      {}, std::nullopt));
  tools.push_back(tool(
      "setup_tracking",
      "Sets up automatic Tavo TIME-TRACKING for a project folder: installs Claude Code hooks for five events "
      "(SessionStart, Stop, SessionEnd, PostToolUse, UserPromptSubmit) in the folder's .claude/settings.local.json "
      "and writes a .tavo file that maps the folder to the named Tavo project. After this, every Claude Code session "
      "in that folder is tracked automatically (a timer in Tavo, a confirmation when the session ends); at session "
      "start the hook tells the agent which Tavo project the folder is tracked on. Requires the Tavo application to "
      "be running, and the project should already exist in Tavo (see list_projects). ALWAYS pass directory as the "
      "absolute path of the project you are working in; do not rely on the default, which is the MCP server's own "
      "launch directory and is usually NOT the user's project. Optionally pass client to tell same-named projects "
      "apart. Writes only into a folder that the user confirms when this client asks them, or one inside this "
      "client's workspace roots; never the home folder, a system folder, or through a symlink.",
      {{"project", property("string", "Exact Tavo project name to track this folder's sessions on (see list_projects).")},
       {"client", property("string",
                           "Optional Tavo client name. When given, the project is resolved under this client "
                           "(disambiguates same-named projects). See list_projects for client/project pairs.")},
       {"directory",
        property("string",
                 "REQUIRED in practice: the absolute path of the project folder to set up (e.g. the repo root you're "
                 "working in). Falls back to the MCP server's current working directory, which is usually wrong — "
                 "always pass this explicitly.")}},
      "project"));
  return tools;
}

}  // namespace zarvo_mcp::server
