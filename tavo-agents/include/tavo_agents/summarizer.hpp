#pragma once
// Titles of finished AI coding sessions: the user's messages from the session's transcript,
// asked of Claude Code (model haiku) or Codex for a short German heading. A title task runs
// on a thread of its own; its stop ends a running child.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_agents/agent_tool.hpp"
#include "zarvo_ai/backend.hpp"
#include "zarvo_ai/cli/runner.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"

namespace tavo_agents {

struct Summarizer {
  zarvo_mcp::setup::installer::Environment environment;
  std::shared_ptr<const zarvo_ai::cli::CommandRunner> claude_runner;  // the workspace folder, no limit
  std::shared_ptr<const zarvo_ai::cli::CommandRunner> codex_runner;   // the temporary folder, 300 s
  std::shared_ptr<const zarvo_ai::AiBackend> backend;                 // left empty by the application
};

// The component with the two process runners; made once when agent tracking starts.
std::shared_ptr<const Summarizer> build_tracker(const zarvo_mcp::setup::installer::Environment& environment,
                                                std::shared_ptr<const zarvo_ai::AiBackend> backend);

namespace summarizer {

inline constexpr std::string_view kTitleInstructions =
    "Du erhältst die Nachrichten eines Nutzers an einen Programmier-Assistenten aus einer Arbeitssitzung. "
    "Antworte mit EINER kurzen deutschen Überschrift (höchstens 6 Wörter), die die Aufgabe benennt. Nur die "
    "Überschrift, sonst nichts. Keine Liste, keine Nummern, keine Anführungszeichen.";

// The title for the session, or none: the transcript outside the tool's folder or unreadable,
// no user message, an Antigravity session, a failed ask (one DEBUG line), an empty answer.
std::optional<std::string> summarize(const Summarizer& component, const std::filesystem::path& transcript,
                                     AgentTool tool, const std::optional<std::string>& branch, std::stop_token stop);

// What the user typed, in transcript order: the first `max_messages`, each cut to
// `max_chars` characters.
std::vector<std::string> read_user_messages(std::string_view transcript, std::size_t max_messages, std::size_t max_chars);

// The texts that are not injected by the tools, trimmed.
std::vector<std::string> user_texts(const std::vector<std::string>& texts);

// "- " before each message, joined by line feeds.
std::string bullet_list(const std::vector<std::string>& messages);

// The answer without quotes, stars, dashes, dots and bullets around it, cut to 120 characters;
// none when nothing is left.
std::optional<std::string> clean_title(std::string_view answer);

// The text sent to Codex around the request.
std::string codex_prompt(const std::string& request);

}  // namespace summarizer
}  // namespace tavo_agents
