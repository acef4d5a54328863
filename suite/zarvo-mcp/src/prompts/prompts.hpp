#pragma once
// The three ready-made prompts: their catalogue for prompts/list and their expansion into one
// user message for prompts/get.

#include <nlohmann/json.hpp>

#include <string>

#include "tavo_core/result.hpp"

namespace zarvo_mcp::prompts {

// name, title, description and arguments (name, description, required) of each prompt.
nlohmann::json list_json();

// A prompts/get failure: its JSON-RPC message (code -32602).
struct PromptError {
  std::string message;
};

// {"description", "messages": [one user message]} for the params of prompts/get.
tavo_core::Result<nlohmann::json, PromptError> get(const nlohmann::json& params);

}  // namespace zarvo_mcp::prompts
