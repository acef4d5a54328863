#include "zarvo_graph/event_record.hpp"

#include "row_read.hpp"
#include "suite_words.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace zarvo_graph {

sqlite::Result<std::optional<EventRecord>> EventRecord::from_row(const sqlite::Statement& row) {
  TAVO_ASSIGN_OR_RETURN(auto urn_text, detail::required_text(row, "urn"));
  TAVO_ASSIGN_OR_RETURN(auto app_text, detail::required_text(row, "app"));
  auto urn = detail::parse_urn(urn_text);
  auto app = detail::parse_app(app_text);
  if (!urn || !app) return std::optional<EventRecord>();

  TAVO_ASSIGN_OR_RETURN(auto seq, detail::required_int64(row, "seq"));
  TAVO_ASSIGN_OR_RETURN(auto type, detail::required_text(row, "type"));
  TAVO_ASSIGN_OR_RETURN(auto payload, detail::optional_text(row, "payloadJSON"));
  TAVO_ASSIGN_OR_RETURN(auto ts, db::timestamp_column(row, "ts"));
  return std::optional<EventRecord>(EventRecord{seq, std::move(type), std::move(*urn),
                                                payload.value_or("{}"), *app, ts});
}

}  // namespace zarvo_graph
