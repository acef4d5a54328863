#include "server/gate.hpp"

#include "client/client.hpp"
#include "graph_service/node_view.hpp"
#include "zarvo_graph/ai_sharing.hpp"

namespace zarvo_mcp::server {
namespace {

constexpr std::string_view kFinancialKind = "ranvo financial data (invoices, offers, receipts, assets)";
constexpr std::string_view kMeetingKind = "pelu meeting content (transcripts, summaries, tasks, decisions)";

graph_service::DataAccess access_for(const ServerState& state, bool financial, bool meeting_content) {
  graph_service::DataAccess access;
  access.container = state.container;
  access.allow_financial = financial;
  access.allow_meeting_content = meeting_content;
  return access;
}

GatedResult body_result(zarvo_graph::GraphResult<std::string> result) {
  if (!result) return GatedResult{true, "Error: " + result.error().message()};
  return GatedResult{false, std::move(result).value()};
}

}  // namespace

AccessDecision confirm_sensitive(const ServerState& state, protocol::ClientChannel& channel, bool financial,
                                 bool meeting_content, std::string_view tool) {
  if (!financial && !meeting_content) return {};
  const bool financial_set = financial && zarvo_graph::ai_sharing::shares_content(state.container, zarvo_graph::SuiteApp::Ranvo);
  const bool meeting_set =
      meeting_content && zarvo_graph::ai_sharing::shares_content(state.container, zarvo_graph::SuiteApp::Pelu);
  const bool financial_missing = financial && !financial_set;
  const bool meeting_missing = meeting_content && !meeting_set;
  if (!financial_missing && !meeting_missing) return AccessDecision{financial, meeting_content, std::nullopt};

  std::string kinds;
  if (financial_missing) kinds = kFinancialKind;
  if (meeting_missing) kinds += (kinds.empty() ? "" : " and ") + std::string(kMeetingKind);

  if (state.client_elicitation) {
    const std::string question = "An AI assistant asks to read your " + kinds +
                                 " through the zarvo MCP server (tool " + std::string(tool) +
                                 "). Allow it for this request?";
    switch (client::ask_permission(channel, question)) {
      case client::ElicitationOutcome::Allowed:
        return AccessDecision{financial, meeting_content, std::nullopt};
      case client::ElicitationOutcome::Declined:
        return AccessDecision{financial_set, meeting_set,
                              "The user declined to share their " + kinds +
                                  " with this AI assistant. Nothing was shown; do not ask again for the same data."};
      case client::ElicitationOutcome::NoAnswer:
        break;
    }
  }
  const std::string apps = financial_missing && meeting_missing ? "ranvo and pelu" : financial_missing ? "ranvo" : "pelu";
  return AccessDecision{financial_set, meeting_set,
                        "The user has not allowed AI assistants to read their " + kinds +
                            ". Only the user can allow it: in the settings of " + apps +
                            " (MCP section), switch on \"Share content with AI assistants\", or use an AI client "
                            "that asks them (MCP elicitation). Nothing was shown; tell the user, do not retry until "
                            "they did."};
}

GatedResult run_gated(const ServerState& state, protocol::ClientChannel& channel, bool confirmed,
                      std::string_view tool, const GatedBody& body) {
  if (!confirmed) {
    auto access = access_for(state, false, false);
    return body_result(body(access));
  }
  auto probe = access_for(state, true, true);
  if (auto probed = body(probe); !probed) return body_result(std::move(probed));
  const auto decision = confirm_sensitive(state, channel, probe.touched_financial, probe.touched_meeting_content, tool);
  // The refusal is not passed on: the held-back nodes carry their own notices.
  auto final_access = access_for(state, decision.financial, decision.meeting_content);
  return body_result(body(final_access));
}

Precheck list_nodes_precheck(const ServerState& state, protocol::ClientChannel& channel, bool confirmed,
                             std::string_view node_type) {
  const bool financial = graph_service::is_financial_type(node_type);
  const bool meeting_content = graph_service::is_meeting_content_type(node_type);
  if (financial && !confirmed)
    return Precheck{"Sensitive ranvo financial data: ask the user for explicit confirmation, then retry with "
                    "sensitive_data_confirmed: true.",
                    {}};
  if (meeting_content && !confirmed)
    return Precheck{"Sensitive pelu meeting content (tasks, decisions): ask the user for explicit confirmation, then "
                    "retry with sensitive_data_confirmed: true.",
                    {}};
  auto decision = confirm_sensitive(state, channel, financial, meeting_content, "list_nodes");
  if (decision.refusal) return Precheck{std::move(decision.refusal), {}};
  return Precheck{std::nullopt, access_for(state, decision.financial, decision.meeting_content)};
}

std::optional<std::string> transcript_precheck(const ServerState& state, protocol::ClientChannel& channel,
                                               bool confirmed) {
  if (!confirmed)
    return "Sensitive pelu transcript: ask the user for explicit confirmation, then retry with "
           "sensitive_data_confirmed: true.";
  return confirm_sensitive(state, channel, false, true, "get_meeting_transcript").refusal;
}

}  // namespace zarvo_mcp::server
