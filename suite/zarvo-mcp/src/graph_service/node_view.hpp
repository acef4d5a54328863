#pragma once
// One suite node as the tools show it, with financial data and meeting content held back
// unless the run may show them.

#include <nlohmann/json.hpp>

#include <string_view>

#include "graph_service/data_access.hpp"
#include "zarvo_graph/node_record.hpp"

namespace zarvo_mcp::graph_service {

inline constexpr std::string_view kFinancialRedacted =
    "financial details need sensitive_data_confirmed: true and the user's permission (ranvo setting \"Share content "
    "with AI assistants\" or a confirmation in the AI client)";
inline constexpr std::string_view kMeetingContentRedacted =
    "meeting content needs sensitive_data_confirmed: true and the user's permission (pelu setting \"Share content "
    "with AI assistants\" or a confirmation in the AI client)";

// "invoice", "offer", "expense", "asset": ranvo's financial data.
bool is_financial_type(std::string_view type);
// "task", "decision": pelu's meeting content.
bool is_meeting_content_type(std::string_view type);

// urn, type, app, title, subtitle and timestamp (RFC 3339, milliseconds, "Z") when present,
// props when the stored text parses; sensitive kinds mark the record touched and, unless
// allowed, lose subtitle and props (meeting content its title too) and gain `redacted`.
nlohmann::json node_view(DataAccess& access, const zarvo_graph::NodeRecord& node);

}  // namespace zarvo_mcp::graph_service
