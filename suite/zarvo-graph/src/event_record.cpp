#include "zarvo_graph/event_record.hpp"

#include "row_read.hpp"
#include "suite_words.hpp"
#include "zarvo_graph/db/timestamp.hpp"

namespace zarvo_graph {

sqlite::Result<std::optional<EventRecord>> EventRecord::from_row(const sqlite::Statement& row) {
  auto urn_text = detail::required_text(row, "urn");
  if (!urn_text) return tavo_core::err(std::move(urn_text).error());
  auto app_text = detail::required_text(row, "app");
  if (!app_text) return tavo_core::err(std::move(app_text).error());
  auto urn = detail::parse_urn(*urn_text);
  auto app = detail::parse_app(*app_text);
  if (!urn || !app) return std::optional<EventRecord>();

  auto seq = detail::required_int64(row, "seq");
  if (!seq) return tavo_core::err(std::move(seq).error());
  auto type = detail::required_text(row, "type");
  if (!type) return tavo_core::err(std::move(type).error());
  auto payload = detail::optional_text(row, "payloadJSON");
  if (!payload) return tavo_core::err(std::move(payload).error());
  auto ts = db::timestamp_column(row, "ts");
  if (!ts) return tavo_core::err(std::move(ts).error());
  return std::optional<EventRecord>(EventRecord{*seq, std::move(type).value(), std::move(*urn),
                                                payload->value_or("{}"), *app, *ts});
}

}  // namespace zarvo_graph
