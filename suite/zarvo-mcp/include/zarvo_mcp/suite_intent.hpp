#pragma once
// One sentence typed into the suite palette, turned into at most three checked proposals of
// suite actions: an AI command-line tool only chooses the actions and copies names and dates as
// the user wrote them; projects, clients, days, durations and times are resolved here against
// the suite store and the Berlin calendar, and every value is checked again against the
// action's schema. Nothing runs here. Any thread but the GTK main thread: a resolution blocks
// for the tool's child process and the store reads; resolutions share nothing.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_ai/backend.hpp"
#include "zarvo_graph/action_registry/palette.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {
class GraphReader;
}

namespace zarvo_mcp::suite_intent {

using zarvo_graph::action_registry::PaletteAction;
using zarvo_graph::action_registry::ProjectChoice;

// What the AI tool is asked: the system prompt, one user message, the output budget and the
// schema of the answer (compact JSON text).
struct IntentRequest {
  std::string system;
  std::string user;
  std::uint32_t budget = 700;
  std::string schema;
  // The request as the AI backends take it.
  zarvo_ai::AiRequest ai_request() const;
};

// The palette's actions as the prompt lists them: id, title in the UI language, description
// ("" without one) and the parameter schema as stored.
nlohmann::json command_list(const std::vector<PaletteAction>& actions, std::string_view language);
// The prompt for the sentence (its first 500 characters, tag brackets replaced, JSON-escaped)
// at the instant `now`, told in Berlin time.
IntentRequest build_request(std::string_view sentence, const std::vector<PaletteAction>& actions,
                            std::string_view language, const tavo_core::Instant& now);

// One usable entry of the tool's answer.
struct IntentCandidate {
  std::string action_id;
  nlohmann::json params = nlohmann::json::object();  // only names of the schema's properties
  std::vector<std::string> assumed;
  std::optional<std::int64_t> duration_minutes;       // 1 to 1440
};

// The first three usable candidates of the outermost JSON object in the answer; numbers keep
// the form they were written in (2 is no 2.0, 2^64 stays an integer).
std::vector<IntentCandidate> parse_candidates(std::string_view answer, const std::vector<PaletteAction>& actions);

struct FactOption {
  std::string value;
  std::string label;
  friend bool operator==(const FactOption&, const FactOption&) = default;
};
struct FactChoice {
  std::vector<FactOption> options;
  std::string value;
  std::optional<std::string> note;
  friend bool operator==(const FactChoice&, const FactChoice&) = default;
};
struct ProposalFact {
  std::string id;
  std::string label;
  std::string value;
  bool assumed = false;
  std::optional<FactChoice> choice;
  friend bool operator==(const ProposalFact&, const ProposalFact&) = default;
};

struct SentenceProposal {
  std::string id;  // "<actionId>:<candidate index>"
  zarvo_graph::SuiteApp app = zarvo_graph::SuiteApp::Core;
  std::string action_id;
  std::string title;
  std::vector<ProposalFact> facts;
  nlohmann::json params = nlohmann::json::object();
  bool adjust_in_app = false;
};

// What the candidates of one sentence are completed against.
struct IntentContext {
  std::vector<ProjectChoice> projects;  // the active projects, the recently tracked first
  std::vector<std::string> clients;     // organisation names, by their lower-case forms
  std::vector<PaletteAction> actions;
  zarvo_graph::SuiteApp asking = zarvo_graph::SuiteApp::Tavo;
  std::string language;
  tavo_core::Instant now;
};

// Loads projects and clients once, then proposes each candidate; a store failure is the error.
zarvo_graph::GraphResult<std::vector<SentenceProposal>> resolve_candidates(
    zarvo_graph::GraphReader& reader, const std::vector<IntentCandidate>& candidates,
    const std::vector<PaletteAction>& actions, zarvo_graph::SuiteApp asking, std::string_view language,
    const tavo_core::Instant& now);
std::optional<SentenceProposal> propose(const IntentCandidate& candidate, std::size_t index, const IntentContext& context);
// Nothing drops the candidate.
std::optional<SentenceProposal> complete_candidate(const IntentCandidate& candidate, const PaletteAction& action,
                                                   const IntentContext& context);

bool value_matches_schema(const nlohmann::json& value, const nlohmann::json& property_schema);
bool type_matches(const nlohmann::json& value, std::string_view type);

// The action's title in the UI language: "de" takes titleDe, titleEn, title in that order,
// every other language titleEn, titleDe, title.
std::string action_title(const zarvo_graph::action_registry::ActionDef& action, std::string_view language);

// The whole resolution: a blank sentence or no actions give no proposals without asking; the
// tool's failure or a store failure is the error's text.
tavo_core::Result<std::vector<SentenceProposal>, std::string> resolve_sentence(
    std::string_view sentence, const std::vector<PaletteAction>& actions, zarvo_graph::SuiteApp asking,
    std::string_view language, const zarvo_ai::AiBackend& tool, const std::filesystem::path& container,
    const tavo_core::Instant& now, std::stop_token stop);

}  // namespace zarvo_mcp::suite_intent
