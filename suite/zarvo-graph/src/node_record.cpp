#include "zarvo_graph/node_record.hpp"

#include <utility>

namespace zarvo_graph {

NodeRecord NodeRecord::new_node(SuiteUrn urn, std::string title, tavo_core::Instant updated_at) {
  std::string type = urn.type;
  const SuiteApp app = urn.app;
  std::string search_text = title;
  return NodeRecord{std::move(urn),        std::move(type), app, std::move(title), std::nullopt, std::nullopt, "{}",
                    std::move(search_text), updated_at};
}

NodeRecord NodeRecord::with_subtitle(std::optional<std::string> subtitle) && {
  this->subtitle = std::move(subtitle);
  return std::move(*this);
}

NodeRecord NodeRecord::with_timestamp(std::optional<tavo_core::Instant> timestamp) && {
  this->timestamp = timestamp;
  return std::move(*this);
}

NodeRecord NodeRecord::with_props_json(std::string props_json) && {
  this->props_json = std::move(props_json);
  return std::move(*this);
}

NodeRecord NodeRecord::with_search_text(std::string search_text) && {
  this->search_text = search_text.empty() ? title : std::move(search_text);
  return std::move(*this);
}

}  // namespace zarvo_graph
