#include "tavo_agents/tools/statusline.hpp"

#include <string>

#include "documents.hpp"
#include "tavo_agents/atomic_write.hpp"
#include "tavo_agents/tools/config_file.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "zarvo_mcp/setup/installer/statusline_command.hpp"

namespace tavo_agents::tools {
namespace {

using Json = nlohmann::json;
using EditResult = tavo_core::Result<std::optional<std::string>, AgentToolsError>;

constexpr const char* kBackupName = "tavo-statusline.json";

bool is_our_statusline(const Json& value) {
  if (!value.is_object()) return false;
  auto command = value.find("command");
  return command != value.end() && command->is_string() &&
         command->get_ref<const std::string&>().find(kBackupName) != std::string::npos;
}

// What a restore puts back, read from the backup.
struct Restore {
  Json value;              // null: remove statusLine
  bool keep_backup = false;
};

tavo_core::Result<Restore, AgentToolsError> read_backup(const std::filesystem::path& backup) {
  auto bytes = tavo_core::file_io::read_file(backup);
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) return Restore{};
    return tavo_core::err(AgentToolsError::from_io(bytes.error()));
  }
  auto tree = tavo_core::json_reader::read(*bytes);
  if (!tree || !tree->is_object() || !tree->contains("original")) return Restore{Json(), true};
  return Restore{(*tree)["original"], false};
}

}  // namespace

tavo_core::Result<void, AgentToolsError> install_statusline(const std::filesystem::path& claude_config_dir,
                                                            const std::filesystem::path& program,
                                                            const std::optional<std::filesystem::path>& container) {
  const auto settings = claude_config_dir / "settings.json";
  const auto backup = claude_config_dir / kBackupName;
  TAVO_TRY(read_config_text(settings));
  return edit_config_file(settings, [&](const std::optional<std::string>& text) -> EditResult {
    Json root = documents::object_or_empty(text.value_or(""));
    std::optional<Json> previous;
    if (auto found = root.find("statusLine"); found != root.end()) previous = *found;

    if (!(previous && is_our_statusline(*previous) && documents::is_regular_file_at(backup))) {
      const Json keep = previous && !is_our_statusline(*previous) ? *previous : Json();
      std::error_code failed;
      std::filesystem::create_directories(claude_config_dir, failed);
      if (failed) return tavo_core::err(AgentToolsError::from_io(failed));
      if (auto written = write_program_file_atomically(backup, documents::pretty(Json{{"original", keep}})); !written)
        return tavo_core::err(AgentToolsError::from_io(written.error()));
    }

    Json line = {{"type", "command"},
                 {"command", zarvo_mcp::setup::installer::statusline_command(program, backup, container)}};
    if (previous && previous->is_object() && previous->contains("padding")) line["padding"] = (*previous)["padding"];
    root["statusLine"] = std::move(line);
    std::string next = documents::pretty(root);
    if (text && *text == next) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(next));
  });
}

tavo_core::Result<void, AgentToolsError> remove_statusline(const std::filesystem::path& claude_config_dir) {
  const auto settings = claude_config_dir / "settings.json";
  const auto backup = claude_config_dir / kBackupName;
  bool keep_backup = false;
  TAVO_TRY(edit_config_file(settings, [&](const std::optional<std::string>& text) -> EditResult {
    keep_backup = false;
    if (!text) return std::optional<std::string>{};
    Json root = documents::object_or_empty(*text);
    auto found = root.find("statusLine");
    if (found == root.end() || !is_our_statusline(*found)) return std::optional<std::string>{};
    TAVO_ASSIGN_OR_RETURN(Restore restore, read_backup(backup));
    keep_backup = restore.keep_backup;
    if (restore.value.is_null()) root.erase("statusLine");
    else root["statusLine"] = std::move(restore.value);
    return std::optional<std::string>(documents::pretty(root));
  }));
  if (keep_backup) return tavo_core::ok;
  std::error_code failed;
  std::filesystem::remove(backup, failed);
  if (failed) return tavo_core::err(AgentToolsError::from_io(failed));
  return tavo_core::ok;
}

}  // namespace tavo_agents::tools
