#pragma once
// The facts a proposal shows: German or English labels, display forms and one order.

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite_intent/dates.hpp"
#include "zarvo_mcp/suite_intent.hpp"

namespace zarvo_mcp::suite_intent {

// The label of a parameter or display fact; any other name is its own label.
std::string fact_label(std::string_view name, bool german);

// Appends one fact: its id the name, its label from the table.
void push_fact(std::vector<ProposalFact>& facts, std::string_view language, std::string_view name, std::string value,
               bool assumed, std::optional<FactChoice> choice = std::nullopt);

// Whether the tool itself gave the parameter: in its own params and not in its own assumed list.
bool explicitly_stated(const IntentCandidate& candidate, std::string_view name);

// Adds the facts of every parameter without one yet (a day, duration and start for an entry of
// one day), then orders the whole list by rank, names of equal rank by their bytes.
void build_facts(std::vector<ProposalFact>& facts, const nlohmann::json& params,
                 const std::map<std::string, FixedTime>& resolved, const std::vector<std::string>& assumed,
                 const IntentCandidate& candidate, std::string_view language);

}  // namespace zarvo_mcp::suite_intent
