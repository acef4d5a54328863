#include "zarvo_graph/suite_search/search.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "mapped_rows.hpp"
#include "props_json.hpp"
#include "zarvo_graph/fts_match.hpp"

namespace zarvo_graph::suite_search {
namespace {

constexpr std::int64_t kRowsPerQuery = 200;
constexpr std::int64_t kNewestBilling = 2000;
constexpr std::uint64_t kMaxLimit = 50;
constexpr std::uint64_t kRecentFactor = 4;

constexpr std::string_view kFtsSql =
    "SELECT n.urn, n.title, n.subtitle, n.timestamp, n.propsJSON, n.searchText, n.updatedAt\n"
    "             FROM nodes_fts JOIN nodes n ON n.rowid = nodes_fts.rowid\n"
    "             WHERE nodes_fts MATCH ?1 AND n.type = ?2 ORDER BY bm25(nodes_fts) LIMIT ?3";
constexpr std::string_view kRecentSql =
    "SELECT urn, title, subtitle, timestamp, propsJSON, searchText, updatedAt FROM nodes\n"
    "             WHERE type = ?1 ORDER BY timestamp DESC, rowid DESC LIMIT ?2";

using detail::integer_member;
using detail::props_object;
using detail::string_member;

struct Candidate {
  NodeRecord node;
  SuiteSearchKind kind;
  std::string fields;
};

std::uint64_t effective_limit(std::uint64_t limit) { return std::clamp<std::uint64_t>(limit, 1, kMaxLimit); }

GraphError sql_error(sqlite::SqliteError error) { return GraphError(std::move(error)); }

GraphResult<std::vector<NodeRecord>> matching_nodes(sqlite::Connection& db, const std::string& expression,
                                                    SuiteSearchKind kind) {
  auto statement = db.prepare(kFtsSql);
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  statement->bind(1, expression).bind(2, kind.type_word()).bind(3, kRowsPerQuery);
  return zarvo_graph::detail::mapped_rows<NodeRecord>(*statement);
}

void add(std::string& fields, const std::optional<std::string>& text) {
  if (!text) return;
  fields += ' ';
  fields += *text;
}

void add_all(std::string& fields, const std::vector<std::string>& texts) {
  for (const auto& text : texts) add(fields, text);
}

// The text the re-rank table indexes: the title (never searchText) and the kind's values.
std::string fields_text(SuiteSearchKind kind, const NodeRecord& node, SearchContext& context) {
  std::string fields = node.title;
  switch (kind) {
    case SuiteSearchKind::Meeting:
      if (auto props = node.meeting_props()) {
        if (props->attendees) add_all(fields, *props->attendees);
        add_all(fields, date_variants(props->start));
      }
      break;
    case SuiteSearchKind::Task:
    case SuiteSearchKind::Decision:
      if (auto props = node.task_props()) {
        add(fields, props->text);
        add(fields, props->assignee);
      }
      break;
    case SuiteSearchKind::TimeEntry: {
      const auto [project, client] = time_entry_labels(context, node);
      add(fields, project);
      add(fields, client);
      if (const auto props = props_object(node))
        add_all(fields, date_variants(string_member(*props, "startTime")));
      break;
    }
    case SuiteSearchKind::Call:
      if (auto props = node.call_props()) {
        if (props->participants) add_all(fields, *props->participants);
        add_all(fields, date_variants(props->start));
      }
      break;
    case SuiteSearchKind::Contact: break;
    case SuiteSearchKind::Invoice:
      if (auto props = node.invoice_props()) {
        add(fields, props->number);
        add(fields, props->state);
        add(fields, organization_name(context, props->org_id));
        add_all(fields, amount_variants(props->gross_cents));
        add_all(fields, amount_variants(props->net_cents));
        add_all(fields, date_variants(props->issue_date));
      }
      break;
    case SuiteSearchKind::Expense:
      if (const auto props = props_object(node)) {
        add(fields, string_member(*props, "vendorName"));
        add(fields, string_member(*props, "category"));
        add_all(fields, amount_variants(integer_member(*props, "grossCents")));
        auto date = string_member(*props, "expenseDate");
        if (!date) date = string_member(*props, "paymentDate");
        add_all(fields, date_variants(date));
      }
      break;
  }
  return fields;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The query's plain ASCII words in lower case: the ones a text can be checked for without the
// index.
std::vector<std::string> plain_words(std::string_view query) {
  std::vector<std::string> plain;
  for (const auto& word : fts_match_words(query))
    if (is_ascii(word)) plain.push_back(ascii_lower(word));
  return plain;
}

// Whether the re-rank table could match the fields text. A plain ASCII text that lacks a plain
// ASCII word (letter case aside) has no token starting with it, so the table would drop it;
// such a text stays out of the table, which is most of the newest billing nodes. Texts with
// other characters are left to the table, whose tokens fold letter case and accents.
bool may_match(std::string_view fields, const std::vector<std::string>& words) {
  if (words.empty() || !is_ascii(fields)) return true;
  const std::string lower = ascii_lower(fields);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return lower.find(word) != std::string::npos; });
}

GraphResult<std::vector<Candidate>> collect_candidates(GraphReader& reader, const std::string& expression,
                                                       const std::vector<std::string>& words, SuiteApp excluded,
                                                       SearchContext& context) {
  std::vector<Candidate> candidates;
  for (GraphReader::Projection& projection : reader.projections()) {
    if (projection.app == excluded) continue;
    std::vector<NodeRecord> rows;
    for (const auto value : SuiteSearchKind::kAll) {
      const SuiteSearchKind kind(value);
      if (kind.owner() != projection.app) continue;
      TAVO_ASSIGN_OR_RETURN(auto found, matching_nodes(projection.connection, expression, kind));
      if (kind == SuiteSearchKind::Invoice || kind == SuiteSearchKind::Expense) {
        // Amounts and dates live only in the fields text: the newest billing nodes get their
        // chance in the re-rank even when the index does not hold the words.
        std::unordered_set<std::string> seen;
        for (const auto& node : found) seen.insert(node.urn.to_string());
        TAVO_ASSIGN_OR_RETURN(auto newest, recent_nodes_of_kind(projection.connection, kind, kNewestBilling));
        for (auto& node : newest)
          if (!seen.contains(node.urn.to_string())) found.push_back(std::move(node));
      }
      std::move(found.begin(), found.end(), std::back_inserter(rows));
    }
    for (auto& node : rows) {
      const auto kind = SuiteSearchKind::of_node(node);
      if (!kind || is_archived_task(*kind, node)) continue;
      std::string fields = fields_text(*kind, node, context);
      if (!may_match(fields, words)) continue;
      candidates.push_back(Candidate{std::move(node), *kind, std::move(fields)});
    }
  }
  return candidates;
}

// The candidates' positions in the order of one bm25 over all of them; non-matching ones go.
GraphResult<std::vector<std::int64_t>> rerank(const std::vector<Candidate>& candidates, const std::string& expression) {
  auto db = sqlite::Connection::open_memory();
  if (!db) return tavo_core::err(sql_error(std::move(db).error()));
  if (auto made = db->exec("CREATE VIRTUAL TABLE m USING fts5(fields)"); !made)
    return tavo_core::err(sql_error(std::move(made).error()));
  {
    // One transaction for all rows: each row in a transaction of its own would write and merge
    // an index segment of its own, several times the work of the whole search.
    auto tx = sqlite::Transaction::begin(*db);
    if (!tx) return tavo_core::err(sql_error(std::move(tx).error()));
    auto insert = db->prepare("INSERT INTO m(rowid, fields) VALUES (?1, ?2)");
    if (!insert) return tavo_core::err(sql_error(std::move(insert).error()));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      insert->bind(1, static_cast<std::int64_t>(i)).bind(2, candidates[i].fields);
      if (auto done = insert->run(); !done) return tavo_core::err(sql_error(std::move(done).error()));
      if (auto reset = insert->reset(); !reset) return tavo_core::err(sql_error(std::move(reset).error()));
    }
    if (auto done = tx->commit(); !done) return tavo_core::err(sql_error(std::move(done).error()));
  }
  auto select = db->prepare("SELECT rowid FROM m WHERE m MATCH ?1 ORDER BY bm25(m), rowid");
  if (!select) return tavo_core::err(sql_error(std::move(select).error()));
  select->bind(1, expression);
  std::vector<std::int64_t> order;
  for (;;) {
    auto row = select->step();
    if (!row) return tavo_core::err(sql_error(std::move(row).error()));
    if (!*row) break;
    const auto id = select->get_optional_int64(0);
    if (id && *id >= 0 && static_cast<std::size_t>(*id) < candidates.size()) order.push_back(*id);
  }
  return order;
}

std::vector<SuiteSearchHit> joined(std::array<std::vector<SuiteSearchHit>, SuiteSearchKind::kAll.size()>& per_kind) {
  std::vector<SuiteSearchHit> out;
  for (auto& hits : per_kind) std::move(hits.begin(), hits.end(), std::back_inserter(out));
  return out;
}

}  // namespace

GraphResult<std::vector<NodeRecord>> recent_nodes_of_kind(sqlite::Connection& db, SuiteSearchKind kind,
                                                          std::int64_t limit) {
  auto statement = db.prepare(kRecentSql);
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  statement->bind(1, kind.type_word()).bind(2, limit);
  return zarvo_graph::detail::mapped_rows<NodeRecord>(*statement);
}

GraphResult<std::vector<SuiteSearchHit>> search(GraphReader& reader, std::string_view query, SuiteApp excluded,
                                                std::uint64_t limit) {
  const auto expression = fts_match_expression(query);
  if (!expression) return std::vector<SuiteSearchHit>();
  const std::uint64_t per_kind_limit = effective_limit(limit);
  SearchContext context(reader);
  TAVO_ASSIGN_OR_RETURN(auto candidates, collect_candidates(reader, *expression, plain_words(query), excluded, context));
  if (candidates.empty()) return std::vector<SuiteSearchHit>();
  TAVO_ASSIGN_OR_RETURN(auto order, rerank(candidates, *expression));
  std::stable_partition(order.begin(), order.end(), [&](std::int64_t i) {
    const Candidate& c = candidates[static_cast<std::size_t>(i)];
    return !is_done_task(c.kind, c.node);
  });
  std::array<std::vector<SuiteSearchHit>, SuiteSearchKind::kAll.size()> per_kind;
  for (const std::int64_t i : order) {
    const Candidate& c = candidates[static_cast<std::size_t>(i)];
    auto& hits = per_kind[c.kind];
    if (hits.size() >= per_kind_limit) continue;
    hits.push_back(hit_for_node(c.kind, c.node, context));
  }
  return joined(per_kind);
}

GraphResult<std::vector<SuiteSearchHit>> recent(GraphReader& reader, SuiteApp excluded, std::uint64_t limit) {
  const std::uint64_t per_kind_limit = effective_limit(limit);
  SearchContext context(reader);
  std::array<std::vector<SuiteSearchHit>, SuiteSearchKind::kAll.size()> per_kind;
  for (const auto value : SuiteSearchKind::kAll) {
    const SuiteSearchKind kind(value);
    if (kind.owner() == excluded) continue;
    auto& projections = reader.projections();
    const auto db = std::find_if(projections.begin(), projections.end(),
                                 [&](const GraphReader::Projection& p) { return p.app == kind.owner(); });
    if (db == projections.end()) continue;
    TAVO_ASSIGN_OR_RETURN(auto nodes, recent_nodes_of_kind(db->connection, kind,
                                                           static_cast<std::int64_t>(kRecentFactor * per_kind_limit)));
    auto& hits = per_kind[kind];
    for (const auto& node : nodes) {
      if (hits.size() >= per_kind_limit) break;
      if (SuiteSearchKind::of_node(node) != std::optional<SuiteSearchKind>(kind) || is_archived_task(kind, node))
        continue;
      hits.push_back(hit_for_node(kind, node, context));
    }
  }
  return joined(per_kind);
}

std::vector<std::string> date_variants(const std::optional<std::string>& text) {
  if (!text || text->size() < 10) return {};
  const std::string_view d(text->data(), 10);
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? d[i] != '-' : !(d[i] >= '0' && d[i] <= '9')) return {};
  }
  return {std::string(d), std::string(d.substr(8, 2)) + "." + std::string(d.substr(5, 2)) + "." + std::string(d.substr(0, 4))};
}

std::vector<std::string> amount_variants(std::optional<std::int64_t> cents) {
  if (!cents) return {};
  const std::string sign = *cents < 0 ? "-" : "";
  const std::uint64_t magnitude =
      *cents < 0 ? static_cast<std::uint64_t>(-(*cents + 1)) + 1 : static_cast<std::uint64_t>(*cents);
  const std::string units = std::to_string(magnitude / 100);
  const std::uint64_t rest = magnitude % 100;
  const std::string two = std::string(rest < 10 ? "0" : "") + std::to_string(rest);
  std::string grouped;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i > 0 && (units.size() - i) % 3 == 0) grouped += '.';
    grouped += units[i];
  }
  return {sign + units + "," + two, sign + grouped + "," + two, sign + units + "." + two};
}

}  // namespace zarvo_graph::suite_search
