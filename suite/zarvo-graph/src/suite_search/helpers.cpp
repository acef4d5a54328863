#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <functional>

#include "zarvo_graph/suite_search/helpers.hpp"

namespace zarvo_graph {
namespace {

bool is_kept(UChar32 c) {
  if (c < 0) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

std::size_t SuiteUrnHash::operator()(const SuiteUrn& urn) const noexcept {
  std::size_t h = std::hash<std::uint8_t>{}(urn.app.value());
  for (const std::string* part : {&urn.type, &urn.id})
    h ^= std::hash<std::string>{}(*part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

}  // namespace zarvo_graph

namespace zarvo_graph::suite_search {

void collect_urns(const std::vector<NodeRecord>& records, SuiteUrnSet& urns) {
  for (const NodeRecord& record : records) urns.insert(record.urn);
}

std::string normalize_query_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < length; ++n) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (is_kept(c)) out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else out += ' ';
  }
  return out;
}

std::vector<NodeAction> with_contact_params(const std::vector<NodeAction>& actions, std::string_view contact_id) {
  std::vector<NodeAction> out;
  out.reserve(actions.size());
  for (const NodeAction& action : actions) {
    NodeAction copy{action.action_id, action.title, action.title_de, action.title_en,
                    nlohmann::json{{"contactId", std::string(contact_id)}}};
    out.push_back(std::move(copy));
  }
  return out;
}

bool is_done_task_hit(const std::vector<SearchHit>& hits, std::size_t position) {
  const SearchHit& hit = hits[position];
  if (hit.kind != SearchHitKind::Task && hit.kind != SearchHitKind::Decision) return false;
  if (hit.node.type != "task" && hit.node.type != "decision") return false;
  const auto props = hit.node.task_props();
  return props && props->done;
}

}  // namespace zarvo_graph::suite_search
