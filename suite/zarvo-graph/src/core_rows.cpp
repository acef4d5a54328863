#include "core_rows.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace zarvo_graph::core_store::detail {

std::int64_t parse_min_seq(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 0;
  std::string_view text = *value;
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  // The magnitude is parsed unsigned so that the most negative value stays in range.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) return magnitude <= kMax ? static_cast<std::int64_t>(magnitude) : 0;
  if (magnitude > kMax + 1) return 0;
  return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

GraphResult<std::int64_t> read_min_seq(sqlite::Connection& db) {
  TAVO_ASSIGN_OR_RETURN(auto select, db.prepare("SELECT value FROM meta WHERE key = 'minSeq'"));
  TAVO_ASSIGN_OR_RETURN(auto row, select.step());
  if (!row) return std::int64_t{0};
  return parse_min_seq(select.get_optional_text(0));
}

GraphResult<std::int64_t> insert_event_row(sqlite::Connection& db, std::string_view type, std::string_view urn,
                                           std::string_view payload, std::string_view app, std::string_view ts) {
  TAVO_ASSIGN_OR_RETURN(auto insert, db.prepare("INSERT INTO event_log (type, urn, payloadJSON, app, ts) VALUES (?1, ?2, ?3, ?4, ?5)"));
  if (auto s = insert.bind(1, type).bind(2, urn).bind(3, payload).bind(4, app).bind(5, ts).run(); !s)
    return tavo_core::err(std::move(s).error());
  return db.last_insert_rowid();
}

GraphStatus upsert_edge_row(sqlite::Connection& db, const EdgeRow& edge) {
  TAVO_ASSIGN_OR_RETURN(auto upsert, db.prepare(
      "INSERT INTO edges (id, fromUrn, toUrn, type, propsJSON, createdBy, createdAt)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
      "ON CONFLICT(fromUrn, toUrn, type) DO UPDATE SET propsJSON = excluded.propsJSON"));
  auto s = upsert.bind(1, edge.id)
               .bind(2, edge.from_urn)
               .bind(3, edge.to_urn)
               .bind(4, edge.type)
               .bind(5, edge.props_json)
               .bind(6, edge.created_by)
               .bind(7, edge.created_at)
               .run();
  if (!s) return tavo_core::err(std::move(s).error());
  return tavo_core::ok;
}

GraphStatus delete_edge_row(sqlite::Connection& db, std::string_view from_urn, std::string_view to_urn,
                            std::string_view type) {
  TAVO_ASSIGN_OR_RETURN(auto remove, db.prepare("DELETE FROM edges WHERE fromUrn = ?1 AND toUrn = ?2 AND type = ?3"));
  if (auto s = remove.bind(1, from_urn).bind(2, to_urn).bind(3, type).run(); !s)
    return tavo_core::err(std::move(s).error());
  return tavo_core::ok;
}

}  // namespace zarvo_graph::core_store::detail
