#pragma once
// One node of an application's projection (a row of its nodes table) and its builder steps.

#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/node_props.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

struct NodeRecord {
  SuiteUrn urn;
  std::string type;  // always the URN's type
  SuiteApp app;      // always the URN's application
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<tavo_core::Instant> timestamp;  // the item's own time
  std::string props_json = "{}";
  std::string search_text;  // empty only when the title is empty
  tavo_core::Instant updated_at;

  // A node with type and app from the URN, no subtitle or timestamp, properties "{}" and the
  // title as search text.
  static NodeRecord new_node(SuiteUrn urn, std::string title, tavo_core::Instant updated_at);

  NodeRecord with_subtitle(std::optional<std::string> subtitle) &&;
  NodeRecord with_timestamp(std::optional<tavo_core::Instant> timestamp) &&;
  NodeRecord with_props_json(std::string props_json) &&;
  NodeRecord with_props(std::string props_json) && { return std::move(*this).with_props_json(std::move(props_json)); }
  // An empty text gives a copy of the title.
  NodeRecord with_search_text(std::string search_text) &&;

  // Reads urn (nothing when it is no URN), title and updatedAt, then subtitle, timestamp (none
  // when it is no date), propsJSON (NULL gives "{}") and searchText (NULL or empty gives the
  // title). The columns type and app are not read: the URN holds them.
  static sqlite::Result<std::optional<NodeRecord>> from_row(const sqlite::Statement& row);

  // The properties as a task: an object (unknown keys skipped, a field named twice refused) or
  // an array of the fields in order, each value of exactly its field's JSON form; nothing when
  // the text does not decode.
  std::optional<TaskProps> task_props() const { return TaskProps::decode(props_json); }
  // The properties as the other records; each reads only props_json, whatever the node's type.
  std::optional<MeetingProps> meeting_props() const { return MeetingProps::decode(props_json); }
  std::optional<InvoiceProps> invoice_props() const { return InvoiceProps::decode(props_json); }
  std::optional<CallProps> call_props() const { return CallProps::decode(props_json); }
};

}  // namespace zarvo_graph
