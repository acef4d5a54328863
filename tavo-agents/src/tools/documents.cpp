#include "documents.hpp"

#include <sys/stat.h>

#include "tavo_core/json_reader.hpp"
#include "zarvo_graph/json_writer.hpp"

namespace tavo_agents::tools::documents {

nlohmann::json object_or_empty(const std::string& text) {
  auto tree = tavo_core::json_reader::read(text);
  if (!tree || !tree->is_object()) return nlohmann::json::object();
  return std::move(*tree);
}

std::string pretty(const nlohmann::json& value) { return zarvo_graph::json_to_string(value, zarvo_graph::kPretty); }

bool is_regular_file_at(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists_at(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace tavo_agents::tools::documents
