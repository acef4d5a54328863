#include "zarvo_graph/json_writer.hpp"

#include "tavo_core/json_writer.hpp"

namespace zarvo_graph {

void write_json_value(std::string& out, const nlohmann::json& value, const JsonWriteOptions& options, int depth) {
  const tavo_core::json_writer::Layout layout{.pretty = options.pretty, .escape_slashes = options.escape_slashes, .sort_keys = true};
  tavo_core::json_writer::append_value(out, value, layout, depth);
}

std::string json_to_string(const nlohmann::json& value, const JsonWriteOptions& options) {
  std::string out;
  write_json_value(out, value, options, 0);
  return out;
}

}  // namespace zarvo_graph
