#pragma once
// Linking a project folder to a Tavo project so that its Claude Code sessions are tracked: the
// shared hook script under ~/.tavo, five hook entries in .claude/settings.local.json and the
// .tavo marker. An AI model picks the arguments, so the folder is checked, confirmed by the user
// or the client's workspace folders, and checked for links again right before the first write.
// Runs on the server's request thread.

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "protocol/client_channel.hpp"
#include "server/state.hpp"
#include "tavo_core/result.hpp"

namespace zarvo_mcp::agent_hooks {

struct HookEvent {
  std::string_view event;  // the Claude Code event
  std::string_view kind;   // what the hook reports
};
inline constexpr std::array<HookEvent, 5> kHookEvents{{{"SessionStart", "start"},
                                                       {"Stop", "activity"},
                                                       {"SessionEnd", "end"},
                                                       {"PostToolUse", "activity"},
                                                       {"UserPromptSubmit", "activity"}}};

// The checked arguments: project and client trimmed with control characters as spaces (they
// reach the user's question, the marker and the report), the folder as passed and canonical.
struct TrackingFolder {
  std::string project;
  std::optional<std::string> client;
  std::string folder_as_passed;
  std::filesystem::path folder;
};

// The arguments decoded and the folder checked, or the tool's error text.
tavo_core::Result<TrackingFolder, std::string> check_tracking_folder(const nlohmann::json& arguments,
                                                                     const server::ServerState& state);
// The link check of the folder's three entries alone: a refusal text or nothing.
std::optional<std::string> check_tracking_links(const std::string& folder_as_passed, const std::filesystem::path& folder);
// Nothing when the user (or the client's workspace folders) allowed the folder, else the text.
std::optional<std::string> confirm_tracking_folder(const server::ServerState& state, protocol::ClientChannel& channel,
                                                   std::string_view project, const std::filesystem::path& folder);

struct SetupTrackingError {
  enum class Kind { EmptyProject, NoHome, InvalidSettings, Io };
  Kind kind = Kind::Io;
  std::filesystem::path settings;  // InvalidSettings
  std::error_code error;           // Io
  std::string message() const;
};

// Writes the script, the hook entries and the marker; the report, or the first failure (what
// earlier steps wrote stays).
tavo_core::Result<std::string, SetupTrackingError> write_tracking_setup(std::string_view project,
                                                                        const std::optional<std::string>& client,
                                                                        const std::filesystem::path& folder,
                                                                        const server::ServerState& state);

// The whole tool: checks, confirmation, writing; the text and whether it is an error.
struct SetupTrackingAnswer {
  std::string text;
  bool is_error = true;
};
SetupTrackingAnswer setup_tracking(const nlohmann::json& arguments, const server::ServerState& state,
                                   protocol::ClientChannel& channel);

// "Error: setup_tracking refuses {folder}: {reason}. Nothing was written."
std::string refuse_folder(std::string_view folder, std::string_view reason);
// Through a temporary ".<name>.<uuid>.tmp" beside the target, renamed over it (five more tries
// 20 ms apart); mode, when given, is the file's permission bits.
tavo_core::Result<void, std::error_code> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                           std::optional<unsigned> mode = std::nullopt);
// [ZARVO_CONTAINER_DIR='<container>' ]sh '<script>' --tool claude <kind>; paths always quoted,
// a backslash kept (a file-name character here).
std::string hook_command(const std::filesystem::path& script, std::string_view kind,
                         const std::optional<std::filesystem::path>& container);
// An entry whose hooks array holds a command naming tavo-agent-hook.sh.
bool references_hook_script(const nlohmann::json& entry);
std::string_view trim_line_end(std::string_view text);

}  // namespace zarvo_mcp::agent_hooks
