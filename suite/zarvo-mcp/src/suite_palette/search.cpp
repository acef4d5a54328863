#include "zarvo_mcp/suite_palette/search.hpp"

#include "tavo_core/unicode.hpp"
#include "zarvo_graph/contact_presence.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/suite_search/search.hpp"

namespace zarvo_mcp::suite_palette {

zarvo_graph::GraphResult<std::vector<zarvo_graph::suite_search::SuiteSearchHit>> search(
    const std::filesystem::path& container, zarvo_graph::SuiteApp caller, std::string_view query,
    const tavo_core::Instant& now) {
  if (tavo_core::unicode::char_count(query) > kMaxQueryChars)
    return std::vector<zarvo_graph::suite_search::SuiteSearchHit>();
  auto reader = zarvo_graph::GraphReader::open(container);
  auto hits = tavo_core::unicode::trim(query).empty()
                  ? zarvo_graph::suite_search::recent(reader, caller, kRecentLimit)
                  : zarvo_graph::suite_search::search(reader, query, caller, kSearchLimit);
  if (!hits) return hits;
  zarvo_graph::contact_presence::annotate_hits(container, *hits, now);
  return hits;
}

}  // namespace zarvo_mcp::suite_palette
