#include "agent_hooks/tracking_setup.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "client/client.hpp"
#include "protocol/json_text.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"
#include "text/cleaners.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_mcp/agent_hook_script.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"
#include "zarvo_mcp/setup/installer/statusline_command.hpp"

namespace zarvo_mcp::agent_hooks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScriptName = "tavo-agent-hook.sh";
constexpr unsigned kScriptMode = 0755;

std::string path_text(const fs::path& path) { return tavo_core::unicode::to_valid_utf8(path.native()); }

std::string quoted_path(const fs::path& path) { return setup::installer::single_quote(path_text(path)); }

// A text the user reads or a file holds as one line: control characters (line feeds among
// them) become spaces, so an argument cannot add lines of its own.
std::string cleaned_argument(std::string_view text) {
  return std::string(tavo_core::unicode::trim(text::replace_control_chars(text)));
}

std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code error;
  auto canonical = fs::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

fs::path canonical_or_same(const fs::path& path) { return canonical_or_none(path).value_or(path); }

// Whether path lies inside base or is base, component by component.
bool lies_within(const fs::path& path, const fs::path& base) {
  auto inner = path.begin();
  for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // a trailing separator
    if (inner == path.end() || *inner != *outer) return false;
  }
  return true;
}

std::optional<fs::path> home_folder() {
  auto environment = setup::installer::Environment::detect();
  if (!environment) return std::nullopt;
  return environment->home;
}

// The folders no project lives in: the temporary folder, the system's own trees, and the
// Windows variables when someone set them.
std::vector<fs::path> system_folders() {
  std::vector<fs::path> folders;
  const char* temporary = std::getenv("TMPDIR");
  folders.emplace_back(temporary && *temporary ? temporary : "/tmp");
  for (const char* fixed : {"/bin", "/boot", "/dev", "/etc"}) folders.emplace_back(fixed);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/", error)) {
    const std::string name = entry.path().filename().native();
    if (name.rfind("lib", 0) == 0) folders.push_back(entry.path());
  }
  for (const char* fixed : {"/proc", "/run", "/sbin", "/sys", "/usr"}) folders.emplace_back(fixed);
  for (const char* variable : {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramData"})
    if (const char* value = std::getenv(variable)) folders.emplace_back(value);
  return folders;
}

bool is_symbolic_link(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

SetupTrackingError io_error(std::error_code error) { return {SetupTrackingError::Kind::Io, {}, error}; }

tavo_core::Result<nlohmann::json, SetupTrackingError> read_settings(const fs::path& path) {
  auto bytes = tavo_core::file_io::read_file(path);
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) return nlohmann::json::object();
    return tavo_core::err(io_error(bytes.error()));
  }
  const SetupTrackingError invalid{SetupTrackingError::Kind::InvalidSettings, path, {}};
  if (!tavo_core::unicode::is_valid_utf8(*bytes)) return tavo_core::err(invalid);
  if (tavo_core::unicode::trim(*bytes).empty()) return nlohmann::json::object();
  auto parsed = protocol::parse(*bytes);
  if (!parsed || !parsed->is_object()) return tavo_core::err(invalid);
  return std::move(parsed).value();
}

// The script as embedded, rewritten only when the copy differs; the mode made 0755 either way,
// as the report says.
tavo_core::Result<std::string_view, SetupTrackingError> install_script(const fs::path& path) {
  const auto current = tavo_core::file_io::read_file(path);
  if (current && *current == agent_hook_script()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) != kScriptMode &&
        ::chmod(path.c_str(), kScriptMode) != 0)
      return tavo_core::err(io_error(tavo_core::file_io::last_os_error()));
    return std::string_view("up-to-date");
  }
  if (auto written = write_file_atomic(path, agent_hook_script(), kScriptMode); !written)
    return tavo_core::err(io_error(written.error()));
  return std::string_view("installed");
}

nlohmann::json merged_hooks(nlohmann::json hooks, const fs::path& script, const std::optional<fs::path>& container) {
  if (!hooks.is_object()) hooks = nlohmann::json::object();
  for (const auto& row : kHookEvents) {
    nlohmann::json kept = nlohmann::json::array();
    const auto found = hooks.find(row.event);
    if (found != hooks.end() && found->is_array())
      for (auto& entry : *found)
        if (!references_hook_script(entry)) kept.push_back(std::move(entry));
    kept.push_back({{"hooks", nlohmann::json::array({{{"type", "command"}, {"command", hook_command(script, row.kind, container)}}})}});
    hooks[std::string(row.event)] = std::move(kept);
  }
  return hooks;
}

}  // namespace

std::string SetupTrackingError::message() const {
  switch (kind) {
    case Kind::EmptyProject: return "project name must not be empty";
    case Kind::NoHome: return "home directory unavailable";
    case Kind::InvalidSettings:
      return path_text(settings) + " is not a valid JSON object; fix or remove it, then run setup_tracking again";
    case Kind::Io: break;
  }
  return "I/O error: " + error.message();
}

std::string refuse_folder(std::string_view folder, std::string_view reason) {
  return fmt::format("Error: setup_tracking refuses {}: {}. Nothing was written.", folder, reason);
}

tavo_core::Result<TrackingFolder, std::string> check_tracking_folder(const nlohmann::json& arguments,
                                                                     const server::ServerState& state) {
  if (!arguments.is_object() || !arguments.contains("project")) return tavo_core::err(std::string("Missing 'project'."));
  const auto& project_value = arguments["project"];
  TrackingFolder checked;
  if (project_value.is_string()) checked.project = cleaned_argument(project_value.get_ref<const std::string&>());
  if (checked.project.empty()) return tavo_core::err("Error: " + SetupTrackingError{SetupTrackingError::Kind::EmptyProject, {}, {}}.message());
  if (const auto client = arguments.find("client"); client != arguments.end() && client->is_string()) {
    auto cleaned = cleaned_argument(client->get_ref<const std::string&>());
    if (!cleaned.empty()) checked.client = std::move(cleaned);
  }
  fs::path folder;
  if (const auto directory = arguments.find("directory"); directory != arguments.end() && directory->is_string()) {
    checked.folder_as_passed = directory->get<std::string>();
    folder = checked.folder_as_passed;
  } else {
    std::error_code error;
    folder = fs::current_path(error);
    if (error) return tavo_core::err("Error: " + error.message());
    checked.folder_as_passed = path_text(folder);
  }
  const auto refuse = [&](std::string_view reason) { return tavo_core::err(refuse_folder(checked.folder_as_passed, reason)); };

  if (!folder.is_absolute()) return refuse("pass the absolute path of the project folder");
  auto canonical = canonical_or_none(folder);
  if (!canonical) return refuse("the folder does not exist");
  std::error_code error;
  if (!fs::is_directory(*canonical, error)) return refuse("not a folder");
  if (canonical->parent_path() == *canonical) return refuse("the file-system root is not a project folder");
  if (auto home = home_folder()) {
    const fs::path canonical_home = canonical_or_same(*home);
    if (lies_within(canonical_home, *canonical)) return refuse("the home folder (or a folder above it) is not a project folder");
    if (lies_within(*canonical, canonical_home)) {
      const auto below = canonical->lexically_relative(canonical_home);
      if (!below.empty() && below.begin()->native().rfind('.', 0) == 0)
        return refuse("hidden folders of the home (settings, keys) are not project folders");
    }
  }
  for (const auto& system : system_folders()) {
    const auto canonical_system = canonical_or_none(system);
    if (canonical_system && lies_within(*canonical, *canonical_system)) return refuse("a system folder is not a project folder");
  }
  if (lies_within(*canonical, canonical_or_same(state.container))) return refuse("the zarvo container is not a project folder");
  if (auto link = check_tracking_links(checked.folder_as_passed, *canonical)) return tavo_core::err(std::move(*link));
  checked.folder = std::move(*canonical);
  return checked;
}

std::optional<std::string> check_tracking_links(const std::string& folder_as_passed, const fs::path& folder) {
  for (const char* entry : {".tavo", ".claude", ".claude/settings.local.json"})
    if (is_symbolic_link(folder / entry)) return refuse_folder(folder_as_passed, std::string(entry) + " is a symbolic link");
  return std::nullopt;
}

std::optional<std::string> confirm_tracking_folder(const server::ServerState& state, protocol::ClientChannel& channel,
                                                   std::string_view project, const fs::path& folder) {
  if (state.client_elicitation) {
    // The folder's name is the file system's, but it is shown as one line all the same.
    const std::string question = fmt::format(
        "Set up automatic Tavo time tracking for project \"{}\" in this folder?\n{}\n"
        "This writes a .tavo file and Claude Code hooks (.claude/settings.local.json) there.",
        project, text::replace_control_chars(path_text(folder)));
    switch (client::ask_permission(channel, question)) {
      case client::ElicitationOutcome::Allowed: return std::nullopt;
      case client::ElicitationOutcome::Declined:
        return "Error: the user declined setting up tracking in this folder. Nothing was written.";
      case client::ElicitationOutcome::NoAnswer: break;
    }
  }
  const std::string cannot_ask =
      "Error: setup_tracking needs the user's confirmation of the folder, and this AI client can neither ask them (MCP "
      "elicitation) nor name its workspace folders (MCP roots). Nothing was written. The user can write a .tavo file "
      "with the project name into the folder themselves.";
  if (!state.client_roots) return cannot_ask;
  const auto roots = client::list_roots(channel);
  if (!roots) return cannot_ask;
  for (const auto& root : *roots) {
    const auto canonical_root = canonical_or_none(root);
    if (canonical_root && lies_within(folder, *canonical_root)) return std::nullopt;
  }
  return fmt::format(
      "Error: {} is outside this client's workspace folders; setup_tracking writes only inside them. Nothing was written.",
      path_text(folder));
}

tavo_core::Result<std::string, SetupTrackingError> write_tracking_setup(std::string_view project,
                                                                        const std::optional<std::string>& client,
                                                                        const fs::path& folder,
                                                                        const server::ServerState& state) {
  std::optional<fs::path> container;
  if (!zarvo_graph::core_store::is_default_container_dir(state.container)) container = state.container;
  const std::string trimmed_project = cleaned_argument(project);
  if (trimmed_project.empty()) return tavo_core::err(SetupTrackingError{SetupTrackingError::Kind::EmptyProject, {}, {}});
  std::optional<std::string> trimmed_client;
  if (client) {
    auto cleaned = cleaned_argument(*client);
    if (!cleaned.empty()) trimmed_client = std::move(cleaned);
  }
  const auto home = home_folder();
  if (!home) return tavo_core::err(SetupTrackingError{SetupTrackingError::Kind::NoHome, {}, {}});

  const fs::path settings_path = folder / ".claude" / "settings.local.json";
  TAVO_ASSIGN_OR_RETURN(auto settings, read_settings(settings_path));

  const fs::path script_folder = *home / ".tavo";
  std::error_code error;
  fs::create_directories(script_folder, error);
  if (error) return tavo_core::err(io_error(error));
  const fs::path script = script_folder / kScriptName;
  TAVO_ASSIGN_OR_RETURN(const auto script_status, install_script(script));

  nlohmann::json hooks = settings.contains("hooks") ? std::move(settings["hooks"]) : nlohmann::json::object();
  settings["hooks"] = merged_hooks(std::move(hooks), script, container);
  fs::create_directories(folder / ".claude", error);
  if (error) return tavo_core::err(io_error(error));
  if (auto written = write_file_atomic(settings_path, protocol::pretty(settings)); !written)
    return tavo_core::err(io_error(written.error()));

  const std::string marker = (trimmed_client ? *trimmed_client + " / " : std::string()) + trimmed_project + "\n";
  const fs::path marker_path = folder / ".tavo";
  if (auto written = write_file_atomic(marker_path, marker); !written) return tavo_core::err(io_error(written.error()));

  return fmt::format(
      "Tracking set up for project \"{}\" in {}\n"
      "• Hook script {}: {} (executable, 0o755)\n"
      "• {}: Claude Code hooks merged (SessionStart, Stop, SessionEnd, PostToolUse, UserPromptSubmit)\n"
      "• {}: written\n"
      "Every Claude Code session in this folder will now be tracked in Tavo.",
      trim_line_end(marker), path_text(folder), path_text(script), script_status, path_text(settings_path),
      path_text(marker_path));
}

SetupTrackingAnswer setup_tracking(const nlohmann::json& arguments, const server::ServerState& state,
                                   protocol::ClientChannel& channel) {
  auto checked = check_tracking_folder(arguments, state);
  if (!checked) return {std::move(checked).error()};
  if (auto refused = confirm_tracking_folder(state, channel, checked->project, checked->folder)) return {std::move(*refused)};
  // An answer may take minutes; what the folder holds is looked at again before anything is written.
  if (auto link = check_tracking_links(checked->folder_as_passed, checked->folder)) return {std::move(*link)};
  auto report = write_tracking_setup(checked->project, checked->client, checked->folder, state);
  if (!report) return {"Error: " + report.error().message()};
  return {std::move(report).value(), false};
}

tavo_core::Result<void, std::error_code> write_file_atomic(const fs::path& target, std::string_view bytes,
                                                           std::optional<unsigned> mode) {
  tavo_core::file_io::AtomicWrite how;
  how.temporary_name = [](const std::string& name) { return "." + name + "." + tavo_core::random_uuid_text() + ".tmp"; };
  how.rename_tries = 6;
  how.rename_pause = std::chrono::milliseconds(20);
  how.mode = mode;
  return tavo_core::file_io::write_atomically(target, bytes, how);
}

std::string hook_command(const fs::path& script, std::string_view kind, const std::optional<fs::path>& container) {
  std::string command;
  if (container) command = "ZARVO_CONTAINER_DIR=" + quoted_path(*container) + " ";
  command += "sh " + quoted_path(script) + " --tool " + setup::installer::shell_quote("claude") + " " +
             setup::installer::shell_quote(kind);
  return command;
}

bool references_hook_script(const nlohmann::json& entry) {
  if (!entry.is_object()) return false;
  const auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array()) return false;
  for (const auto& hook : *hooks) {
    if (!hook.is_object()) continue;
    const auto command = hook.find("command");
    if (command != hook.end() && command->is_string() &&
        command->get_ref<const std::string&>().find(kScriptName) != std::string::npos)
      return true;
  }
  return false;
}

std::string_view trim_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace zarvo_mcp::agent_hooks
