#pragma once
// Small pure helpers of the suite search and the node detail: the set of URNs already found,
// the normalisation of a typed search text, and the parameters of actions offered on a contact.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

// An action offered on a suite node, built from a row of the action registry.
struct NodeAction {
  std::string action_id;
  std::string title;
  std::optional<std::string> title_de;
  std::optional<std::string> title_en;
  nlohmann::json params = nlohmann::json::object();
};

// The kind of a suite search hit.
enum class SearchHitKind : std::uint8_t {
  Meeting = 0,
  Task = 1,
  Decision = 2,
  TimeEntry = 3,
  Call = 4,
  Contact = 5,
  Invoice = 6,
  Expense = 7,
};

struct SearchHit {
  NodeRecord node;
  SearchHitKind kind = SearchHitKind::Meeting;
};

struct SuiteUrnHash {
  std::size_t operator()(const SuiteUrn& urn) const noexcept;
};
using SuiteUrnSet = std::unordered_set<SuiteUrn, SuiteUrnHash>;

}  // namespace zarvo_graph

namespace zarvo_graph::suite_search {

// Adds a copy of each record's URN to the set.
void collect_urns(const std::vector<NodeRecord>& records, SuiteUrnSet& urns);

// Of the first max_chars characters, keeps ASCII letters and digits and every Alphabetic or
// numeric (Nd, Nl, No) character unchanged and turns each other character into one blank.
// Nothing is merged or trimmed.
std::string normalize_query_text(std::string_view text, std::size_t max_chars);

// Copies of the actions whose params are exactly {"contactId": contact_id}.
std::vector<NodeAction> with_contact_params(const std::vector<NodeAction>& actions, std::string_view contact_id);

// The sort key that moves finished tasks behind the other hits: true only for a task or
// decision hit of a "task" or "decision" node whose properties decode with done set. The
// position must lie inside the list.
bool is_done_task_hit(const std::vector<SearchHit>& hits, std::size_t position);

}  // namespace zarvo_graph::suite_search
