// The row mappers of the suite store's records: columns by name, in each table's order, with
// the strict conversions of row_read.hpp.

#include <sqlite3.h>

#include "row_read.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/catalog_records.hpp"
#include "zarvo_graph/core_store/queued_action.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/edge_record.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/string_list.hpp"

namespace zarvo_graph {

using detail::optional_text;
using detail::required_text;

sqlite::Result<Organization> Organization::from_row(const sqlite::Statement& row) {
  Organization o;
  TAVO_ASSIGN_OR_RETURN(o.id, required_text(row, "id"));
  TAVO_ASSIGN_OR_RETURN(o.name, required_text(row, "name"));
  TAVO_ASSIGN_OR_RETURN(o.domain, optional_text(row, "domain"));
  TAVO_ASSIGN_OR_RETURN(o.vat_id, optional_text(row, "vatId"));
  TAVO_ASSIGN_OR_RETURN(o.address, optional_text(row, "address"));
  // Core stores made before the colour column exist: whatever is there, the colour is optional.
  if (auto color = optional_text(row, "color")) o.color = std::move(color).value();
  TAVO_ASSIGN_OR_RETURN(o.created_at, db::timestamp_column(row, "createdAt"));
  TAVO_ASSIGN_OR_RETURN(o.updated_at, db::timestamp_column(row, "updatedAt"));
  return o;
}

sqlite::Result<Engagement> Engagement::from_row(const sqlite::Statement& row) {
  Engagement e;
  TAVO_ASSIGN_OR_RETURN(e.id, required_text(row, "id"));
  TAVO_ASSIGN_OR_RETURN(e.title, required_text(row, "title"));
  TAVO_ASSIGN_OR_RETURN(e.org_id, optional_text(row, "orgId"));
  TAVO_ASSIGN_OR_RETURN(e.contact_id, optional_text(row, "contactId"));
  TAVO_ASSIGN_OR_RETURN(const std::string status, required_text(row, "status"));
  e.archived = status == "archived";
  TAVO_ASSIGN_OR_RETURN(e.default_hourly_rate, detail::optional_number(row, "defaultHourlyRate"));
  TAVO_ASSIGN_OR_RETURN(e.currency_code, optional_text(row, "currencyCode"));
  TAVO_ASSIGN_OR_RETURN(e.created_at, db::timestamp_column(row, "createdAt"));
  TAVO_ASSIGN_OR_RETURN(e.updated_at, db::timestamp_column(row, "updatedAt"));
  return e;
}

sqlite::Result<Contact> Contact::from_row(const sqlite::Statement& row) {
  Contact c;
  TAVO_ASSIGN_OR_RETURN(c.id, required_text(row, "id"));
  TAVO_ASSIGN_OR_RETURN(c.display_name, required_text(row, "displayName"));
  TAVO_ASSIGN_OR_RETURN(auto emails, optional_text(row, "emails"));
  c.emails = parse_string_list(emails);
  TAVO_ASSIGN_OR_RETURN(auto phones, optional_text(row, "phones"));
  c.phones = parse_string_list(phones);
  TAVO_ASSIGN_OR_RETURN(c.org_id, optional_text(row, "orgId"));
  TAVO_ASSIGN_OR_RETURN(c.notes, optional_text(row, "notes"));
  TAVO_ASSIGN_OR_RETURN(auto merged, optional_text(row, "mergedRefs"));
  c.merged_refs = parse_string_list(merged);
  TAVO_ASSIGN_OR_RETURN(c.created_at, db::timestamp_column(row, "createdAt"));
  TAVO_ASSIGN_OR_RETURN(c.updated_at, db::timestamp_column(row, "updatedAt"));
  return c;
}

sqlite::Result<std::optional<EdgeRecord>> EdgeRecord::from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto from_text, required_text(row, "fromUrn"));
  TAVO_ASSIGN_OR_RETURN(auto to_text, required_text(row, "toUrn"));
  TAVO_ASSIGN_OR_RETURN(auto type_text, required_text(row, "type"));
  TAVO_ASSIGN_OR_RETURN(auto by_text, required_text(row, "createdBy"));
  auto from = SuiteUrn::parse(from_text);
  auto to = SuiteUrn::parse(to_text);
  auto type = EdgeType::parse(type_text);
  auto created_by = SuiteApp::parse(by_text);
  if (!from || !to || !type || !created_by) return std::optional<EdgeRecord>();
  EdgeRecord edge;
  edge.from_urn = std::move(*from);
  edge.to_urn = std::move(*to);
  edge.type = *type;
  edge.created_by = *created_by;
  TAVO_ASSIGN_OR_RETURN(edge.id, required_text(row, "id"));
  TAVO_ASSIGN_OR_RETURN(edge.props_json, optional_text(row, "propsJSON"));
  TAVO_ASSIGN_OR_RETURN(edge.created_at, db::timestamp_column(row, "createdAt"));
  return std::optional<EdgeRecord>(std::move(edge));
}

sqlite::Result<std::optional<ActionRegistration>> ActionRegistration::from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto app_text, required_text(row, "app"));
  auto app = SuiteApp::parse(app_text);
  if (!app) return std::optional<ActionRegistration>();
  ActionRegistration r;
  r.app = *app;
  TAVO_ASSIGN_OR_RETURN(r.action_id, required_text(row, "actionId"));
  TAVO_ASSIGN_OR_RETURN(r.title, required_text(row, "title"));
  TAVO_ASSIGN_OR_RETURN(r.param_schema_json, required_text(row, "paramSchemaJSON"));
  TAVO_ASSIGN_OR_RETURN(r.dispatch_json, required_text(row, "dispatchJSON"));
  TAVO_ASSIGN_OR_RETURN(r.updated_at, db::timestamp_column(row, "updatedAt"));
  return std::optional<ActionRegistration>(std::move(r));
}

sqlite::Result<std::optional<QueuedAction>> QueuedAction::from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(const std::string state, required_text(row, "state"));
  const auto kind = queued_action_state(state);
  if (!kind) return std::optional<QueuedAction>();
  QueuedAction action;
  action.state = *kind;
  TAVO_ASSIGN_OR_RETURN(action.id, required_text(row, "id"));
  TAVO_ASSIGN_OR_RETURN(action.action_id, required_text(row, "actionId"));
  TAVO_ASSIGN_OR_RETURN(action.params_json, required_text(row, "paramsJSON"));
  TAVO_ASSIGN_OR_RETURN(action.result_json, optional_text(row, "resultJSON"));
  TAVO_ASSIGN_OR_RETURN(action.error_text, optional_text(row, "errorText"));
  TAVO_ASSIGN_OR_RETURN(action.created_at, db::timestamp_column(row, "createdAt"));
  TAVO_ASSIGN_OR_RETURN(action.updated_at, db::timestamp_column(row, "updatedAt"));
  return std::optional<QueuedAction>(std::move(action));
}

sqlite::Result<std::optional<NodeRecord>> NodeRecord::from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto urn_text, required_text(row, "urn"));
  auto urn = SuiteUrn::parse(urn_text);
  if (!urn) return std::optional<NodeRecord>();
  TAVO_ASSIGN_OR_RETURN(auto title, required_text(row, "title"));
  TAVO_ASSIGN_OR_RETURN(auto updated_at, db::timestamp_column(row, "updatedAt"));
  TAVO_ASSIGN_OR_RETURN(auto subtitle, optional_text(row, "subtitle"));
  TAVO_ASSIGN_OR_RETURN(auto timestamp, db::optional_timestamp_column(row, "timestamp"));
  TAVO_ASSIGN_OR_RETURN(auto props, optional_text(row, "propsJSON"));
  TAVO_ASSIGN_OR_RETURN(auto search_text, optional_text(row, "searchText"));
  return std::optional<NodeRecord>(NodeRecord::new_node(std::move(*urn), std::move(title), updated_at)
                                       .with_subtitle(std::move(subtitle))
                                       .with_timestamp(timestamp)
                                       .with_props_json(props.value_or("{}"))
                                       .with_search_text(search_text.value_or("")));
}

}  // namespace zarvo_graph
