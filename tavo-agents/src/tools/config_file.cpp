#include "tavo_agents/tools/config_file.hpp"

#include "tavo_agents/atomic_write.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents::tools {
namespace {

constexpr int kEditRounds = 3;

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
  for (int round = 0; round < kEditRounds; ++round) {
    TAVO_ASSIGN_OR_RETURN(const auto bytes, read_bytes(path));
    TAVO_ASSIGN_OR_RETURN(const auto text, config_text(path, bytes));
    TAVO_ASSIGN_OR_RETURN(const auto next, edit(text));
    if (!next) return tavo_core::ok;
    auto unchanged_since_read = [&] {
      auto again = read_bytes(path);
      return again && *again == bytes;
    };
    auto written = write_program_file_atomically(path, *next, unchanged_since_read);
    if (written) return tavo_core::ok;
    if (written.error() != std::errc::operation_canceled) return tavo_core::err(AgentToolsError::from_io(written.error()));
  }
  return tavo_core::err(AgentToolsError::from_io(std::make_error_code(std::errc::resource_unavailable_try_again)));
}

}  // namespace tavo_agents::tools
