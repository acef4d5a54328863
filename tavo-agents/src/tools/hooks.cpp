#include "tavo_agents/tools/hooks.hpp"

#include <array>
#include <string_view>

#include "documents.hpp"
#include "hook_entries.hpp"
#include "tavo_agents/atomic_write.hpp"
#include "tavo_agents/tools/config_file.hpp"
#include "tavo_agents/tools/statusline.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_mcp/agent_hook_script.hpp"
#include "zarvo_mcp/setup/installer/statusline_command.hpp"

namespace tavo_agents::tools {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kScriptName = "tavo-agent-hook.sh";

struct HookEvent {
  std::string_view key;
  std::string_view kind;
};
constexpr std::array<HookEvent, 5> kEvents = {{{"SessionStart", "start"},
                                               {"Stop", "activity"},
                                               {"SessionEnd", "end"},
                                               {"PostToolUse", "activity"},
                                               {"UserPromptSubmit", "activity"}}};

bool is_our_group(const Json& group) {
  if (!group.is_object()) return false;
  auto hooks = group.find("hooks");
  if (hooks == group.end() || !hooks->is_array()) return false;
  for (const auto& entry : *hooks) {
    if (!entry.is_object()) continue;
    auto command = entry.find("command");
    if (command != entry.end() && command->is_string() &&
        command->get_ref<const std::string&>().find(kScriptName) != std::string::npos)
      return true;
  }
  return false;
}

Json keep_foreign_groups(const Json* value) {
  Json kept = Json::array();
  if (value == nullptr || !value->is_array()) return kept;
  for (const auto& group : *value)
    if (!is_our_group(group)) kept.push_back(group);
  return kept;
}

bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

tavo_core::Result<void, AgentToolsError> create_folders(const std::filesystem::path& folder) {
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) return tavo_core::err(AgentToolsError::from_io(failed));
  return tavo_core::ok;
}

}  // namespace

std::string hook_command(const std::filesystem::path& script, AgentTool tool, std::string_view kind,
                         const std::optional<std::filesystem::path>& container) {
  std::string command;
  if (container)
    command = "ZARVO_CONTAINER_DIR=" + zarvo_mcp::setup::installer::single_quote(tavo_core::unicode::to_valid_utf8(container->string())) + " ";
  command += "sh " + zarvo_mcp::setup::installer::single_quote(tavo_core::unicode::to_valid_utf8(script.string()));
  command += " --tool ";
  command += agent_tool_name(tool);
  command += " ";
  command += kind;
  return command;
}

std::string add_hooks(const std::string& text, const std::filesystem::path& script, AgentTool tool,
                      const std::optional<std::filesystem::path>& container) {
  Json root = documents::object_or_empty(text);
  Json hooks = Json::object();
  if (auto found = root.find("hooks"); found != root.end() && found->is_object()) hooks = std::move(*found);
  for (const auto& event : kEvents) {
    const std::string key(event.key);
    auto found = hooks.find(key);
    Json groups = keep_foreign_groups(found == hooks.end() ? nullptr : &*found);
    groups.push_back(Json{{"hooks", Json::array({Json{{"type", "command"},
                                                      {"command", hook_command(script, tool, event.kind, container)}}})}});
    hooks[key] = std::move(groups);
  }
  root["hooks"] = std::move(hooks);
  return documents::pretty(root);
}

std::string strip_hooks(const std::string& text) {
  Json root = documents::object_or_empty(text);
  auto hooks = root.find("hooks");
  if (hooks != root.end() && hooks->is_object()) {
    for (const auto& event : kEvents) {
      const std::string key(event.key);
      auto found = hooks->find(key);
      if (found == hooks->end()) continue;
      Json kept = keep_foreign_groups(&*found);
      if (kept.empty()) hooks->erase(found);
      else *found = std::move(kept);
    }
  }
  return documents::pretty(root);
}

bool hooks_text_has_ours(std::string_view text) {
  auto root = tavo_core::json_reader::read(text);
  if (!root || !root->is_object()) return false;
  auto hooks = root->find("hooks");
  if (hooks == root->end() || !hooks->is_object()) return false;
  for (const auto& [key, groups] : hooks->items()) {
    if (!groups.is_array()) continue;
    for (const auto& group : groups)
      if (is_our_group(group)) return true;
  }
  return false;
}

ToolPaths config_dir(AgentTool tool, const Environment& environment) {
  ToolPaths paths;
  paths.tool = tool;
  switch (tool) {
    case AgentTool::claude:
      paths.config_dir = environment.claude_config_dir.value_or(environment.home / ".claude");
      paths.config_file = paths.config_dir / "settings.json";
      break;
    case AgentTool::codex:
      paths.config_dir = environment.codex_home.value_or(environment.home / ".codex");
      paths.config_file = paths.config_dir / "hooks.json";
      break;
    case AgentTool::antigravity:
      paths.config_dir = environment.home / ".gemini";
      paths.config_file = paths.config_dir / "config" / "hooks.json";
      break;
  }
  paths.hook_script = paths.config_dir / kScriptName;
  return paths;
}

tavo_core::Result<ToolPaths, AgentToolsError> install_hooks(AgentTool tool, const Environment& environment,
                                                            const std::optional<std::filesystem::path>& container) {
  const ToolPaths paths = config_dir(tool, environment);
  std::optional<std::filesystem::path> override_dir;
  if (container && !zarvo_graph::core_store::is_default_container_dir(*container)) override_dir = container;

  TAVO_TRY(read_config_text(paths.config_file));
  TAVO_TRY(create_folders(paths.config_dir));
  if (auto written = write_program_file_atomically(paths.hook_script, zarvo_mcp::agent_hook_script()); !written)
    return tavo_core::err(AgentToolsError::from_io(written.error()));
  TAVO_TRY(create_folders(paths.config_file.parent_path()));
  TAVO_TRY(edit_config_file(
      paths.config_file,
      [&](const std::optional<std::string>& text) -> tavo_core::Result<std::optional<std::string>, AgentToolsError> {
        std::string next = add_hooks(text.value_or(""), paths.hook_script, tool, override_dir);
        // A second install changes nothing: the file keeps its bytes and its inode.
        if (text && *text == next) return std::optional<std::string>{};
        return std::optional<std::string>(std::move(next));
      }));
  return paths;
}

tavo_core::Result<void, AgentToolsError> remove_hooks(AgentTool tool, const Environment& environment) {
  const ToolPaths paths = config_dir(tool, environment);
  if (tool == AgentTool::claude) TAVO_TRY(remove_statusline(paths.config_dir));
  TAVO_TRY(edit_config_file(
      paths.config_file,
      [](const std::optional<std::string>& text) -> tavo_core::Result<std::optional<std::string>, AgentToolsError> {
        if (!text) return std::optional<std::string>{};
        return std::optional<std::string>(strip_hooks(*text));
      }));
  std::error_code ignored;
  std::filesystem::remove(paths.hook_script, ignored);
  return tavo_core::ok;
}

bool hooks_installed(AgentTool tool, const Environment& environment) {
  const ToolPaths paths = config_dir(tool, environment);
  if (!documents::is_regular_file_at(paths.hook_script)) return false;
  auto bytes = tavo_core::file_io::read_file(paths.config_file);
  if (!bytes) return false;
  std::string_view text = *bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return hooks_text_has_ours(text);
}

bool is_tool_present(AgentTool tool, const Environment& environment) {
  const ToolPaths paths = config_dir(tool, environment);
  switch (tool) {
    case AgentTool::claude:
      return documents::exists_at(paths.config_dir / "projects") || documents::exists_at(paths.config_dir / "settings.json");
    case AgentTool::codex:
      return documents::exists_at(paths.config_dir / "sessions") || documents::exists_at(paths.config_dir / "config.toml");
    case AgentTool::antigravity:
      return documents::exists_at(paths.config_dir / "antigravity-cli");
  }
  return false;
}

std::optional<std::string> read_transcript(const std::filesystem::path& transcript, AgentTool tool,
                                           const Environment& environment) {
  std::error_code failed;
  const auto folder = std::filesystem::canonical(config_dir(tool, environment).config_dir, failed);
  if (failed) return std::nullopt;
  const auto file = std::filesystem::canonical(transcript, failed);
  if (failed || !is_inside(file, folder) || !documents::is_regular_file_at(file)) return std::nullopt;
  auto bytes = tavo_core::file_io::read_file(file);
  if (!bytes) return std::nullopt;
  return tavo_core::unicode::to_valid_utf8(*bytes);
}

}  // namespace tavo_agents::tools
