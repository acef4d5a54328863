#include "tavo_agents/tools/config_file.hpp"

#include "tavo_agents/atomic_write.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents::tools {
namespace {

// The bytes of the file; none when it is missing.
tavo_core::Result<std::optional<std::string>, AgentToolsError> read_bytes(const std::filesystem::path& path) {
  auto bytes = tavo_core::file_io::read_file(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
  return tavo_core::err(AgentToolsError::from_io(bytes.error()));
}

tavo_core::Result<std::optional<std::string>, AgentToolsError> config_text(const std::filesystem::path& path,
                                                                           std::optional<std::string> bytes) {
  if (!bytes) return bytes;
  if (!tavo_core::unicode::is_valid_utf8(*bytes)) return tavo_core::err(AgentToolsError::malformed(path));
  if (bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  if (tavo_core::unicode::trim(*bytes).empty()) return std::optional<std::string>(std::string());
  auto tree = tavo_core::json_reader::read(*bytes);
  if (!tree || !tree->is_object()) return tavo_core::err(AgentToolsError::malformed(path));
  return bytes;
}

}  // namespace

std::optional<TranslatedText> malformed_config_error(const AgentToolsError& error) {
  if (error.kind != AgentToolsError::Kind::MalformedConfig) return std::nullopt;
  return TranslatedText{"settings.agentTools.error.malformedConfig",
                        {tavo_core::unicode::to_valid_utf8(error.path.string())}};
}

tavo_core::Result<std::optional<std::string>, AgentToolsError> read_config_text(const std::filesystem::path& path) {
  TAVO_ASSIGN_OR_RETURN(auto bytes, read_bytes(path));
  return config_text(path, std::move(bytes));
}

tavo_core::Result<void, AgentToolsError> edit_config_file(const std::filesystem::path& path, const ConfigEdit& edit) {
  std::optional<AgentToolsError> refused;
  auto edited = tavo_core::file_io::edit_file(
      path,
      [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
        auto text = config_text(path, bytes);
        if (!text) {
          refused = text.error();
          return std::nullopt;
        }
        auto next = edit(*text);
        if (!next) refused = next.error();
        return next ? *next : std::nullopt;
      },
      program_file_write());
  if (refused) return tavo_core::err(*refused);
  if (!edited) return tavo_core::err(AgentToolsError::from_io(edited.error()));
  return tavo_core::ok;
}

}  // namespace tavo_agents::tools
