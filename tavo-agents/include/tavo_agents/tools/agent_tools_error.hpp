#pragma once
// The errors of changing AI tools' configuration files.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tavo_agents::tools {

struct AgentToolsError {
  enum class Kind { Io, MalformedConfig };
  Kind kind = Kind::Io;
  std::error_code io;           // Io
  std::filesystem::path path;   // MalformedConfig: the file that is no usable JSON

  static AgentToolsError from_io(std::error_code error) { return {Kind::Io, error, {}}; }
  static AgentToolsError malformed(std::filesystem::path file) { return {Kind::MalformedConfig, {}, std::move(file)}; }
};

// A text of the user interface by its translation key, with the arguments for its placeholders.
struct TranslatedText {
  std::string key;
  std::vector<std::string> args;
  friend bool operator==(const TranslatedText&, const TranslatedText&) = default;
};

// settings.agentTools.error.malformedConfig with the file's path for MalformedConfig; none for
// Io, whose own system text is shown.
std::optional<TranslatedText> malformed_config_error(const AgentToolsError& error);

}  // namespace tavo_agents::tools
