#include "zarvo_graph/ai_sharing.hpp"

#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"

namespace zarvo_graph::ai_sharing {

std::filesystem::path settings_path(const std::filesystem::path& container, SuiteApp app) {
  return container / "ai-sharing" / (std::string(app.id()) + ".json");
}

bool shares_content(const std::filesystem::path& container, SuiteApp app) {
  auto text = tavo_core::file_io::read_file(settings_path(container, app));
  if (!text) return false;
  auto parsed = tavo_core::json_reader::read(*text);
  if (!parsed || !parsed->is_object()) return false;
  const auto it = parsed->find("shareContent");
  return it != parsed->end() && it->is_boolean() && it->get<bool>();
}

}  // namespace zarvo_graph::ai_sharing
