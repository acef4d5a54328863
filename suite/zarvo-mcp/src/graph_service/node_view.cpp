#include "graph_service/node_view.hpp"

#include "protocol/json_text.hpp"
#include "tavo_core/time.hpp"

namespace zarvo_mcp::graph_service {
namespace {

// Rounded to the nearest millisecond, a half rounding up.
std::string millisecond_text(const tavo_core::Instant& instant) {
  const auto rounded = instant.plus_nanos(500'000).value_or(instant);
  std::string text = tavo_core::format_db_timestamp(rounded);
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  return text + "Z";
}

}  // namespace

bool is_financial_type(std::string_view type) {
  return type == "invoice" || type == "offer" || type == "expense" || type == "asset";
}

bool is_meeting_content_type(std::string_view type) { return type == "task" || type == "decision"; }

nlohmann::json node_view(DataAccess& access, const zarvo_graph::NodeRecord& node) {
  nlohmann::json view = nlohmann::json::object();
  view["urn"] = node.urn.to_string();
  view["type"] = node.type;
  view["app"] = std::string(node.app.id());
  view["title"] = node.title;
  if (node.subtitle) view["subtitle"] = *node.subtitle;
  if (node.timestamp) view["timestamp"] = millisecond_text(*node.timestamp);
  if (auto props = protocol::parse_or_none(node.props_json)) view["props"] = std::move(*props);
  if (is_financial_type(node.type)) {
    access.touched_financial = true;
    if (!access.allow_financial) {
      view.erase("subtitle");
      view.erase("props");
      view["redacted"] = kFinancialRedacted;
    }
  }
  if (is_meeting_content_type(node.type)) {
    access.touched_meeting_content = true;
    if (!access.allow_meeting_content) {
      view["title"] = "";
      view.erase("subtitle");
      view.erase("props");
      view["redacted"] = kMeetingContentRedacted;
    }
  }
  return view;
}

}  // namespace zarvo_mcp::graph_service
