#pragma once
// Project and client names as the user wrote them, turned into the suite's own: an exact id
// first, then equal names, names that begin with the text, names that contain it, and for
// projects a fall-back through the client's name.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "zarvo_mcp/suite_intent.hpp"

namespace zarvo_mcp::suite_intent {

// The indexes of the names of the first tier that matches the text (trimmed, lower-cased):
// equal, beginning with it, containing it; empty for a blank text or no match.
std::vector<std::size_t> match_names(std::string_view text, const std::vector<std::string>& names);

// The options of a choice among projects (value the id for projectId, else the name) and clients.
std::vector<FactOption> project_options(const std::vector<std::size_t>& indexes, const std::vector<ProjectChoice>& projects,
                                        std::string_view key);
std::vector<FactOption> client_options(const std::vector<std::size_t>& indexes, const std::vector<std::string>& clients);

// The working state of one candidate's completion.
struct Completion {
  nlohmann::json params;
  std::vector<std::string> assumed;
  std::vector<std::string> required;
  std::vector<ProposalFact> facts;
};

// Resolves the project key ("projectId" or "projectName"); false drops the candidate.
bool resolve_project(Completion& work, std::string_view key, const IntentContext& context);
// Resolves "clientName" when it holds a text; false drops the candidate.
bool resolve_client(Completion& work, const IntentContext& context);

}  // namespace zarvo_mcp::suite_intent
