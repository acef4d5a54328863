#include "tavo_zarvo/node_title.hpp"

#include "zarvo_graph/graph_reader.hpp"

namespace tavo_zarvo {

std::optional<std::string> SuiteTitleCache::find(const std::string& urn) const {
  std::lock_guard lock(mutex_);
  const auto found = titles_.find(urn);
  return found == titles_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void SuiteTitleCache::keep(const std::string& urn, const std::string& title) {
  std::lock_guard lock(mutex_);
  titles_.insert_or_assign(urn, title);
}

std::optional<std::string> node_title(SuiteTitleCache& cache, const std::filesystem::path& container,
                                      const std::string& urn) {
  if (auto cached = cache.find(urn)) return cached;
  const auto parsed = zarvo_graph::SuiteUrn::parse(urn);
  if (!parsed) return std::nullopt;
  auto reader = zarvo_graph::GraphReader::open(container);
  auto node = reader.node(*parsed);
  if (!node || !*node || (*node)->title.empty()) return std::nullopt;
  cache.keep(urn, (*node)->title);
  return (*node)->title;
}

}  // namespace tavo_zarvo
