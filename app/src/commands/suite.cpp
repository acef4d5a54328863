// The suite palette commands, the sentence resolution and this application's own suite
// actions. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::suite {

namespace {

using enum Executor;

// What the page passes to each command and gets back.
constexpr ArgSignature kInvokeSuiteActionArgs[] = {{"actionId", "string"}, {"paramsJson", "string"}};
constexpr ArgSignature kOpenSuiteAskLinkArgs[] = {{"rowId", "string"}};
constexpr ArgSignature kResolveSentenceArgs[] = {{"sentence", "string"}};
constexpr ArgSignature kRunSuiteOwnActionArgs[] = {{"actionId", "string"}, {"paramsJson", "string"}};
constexpr ArgSignature kSuiteSearchArgs[] = {{"query", "string"}};

constexpr CommandRow kRows[] = {
    {"invoke_suite_action", async_future, kMain, {kInvokeSuiteActionArgs, "SuiteActionResult"}},
    {"open_suite_ask_link", async_future, kMain, {kOpenSuiteAskLinkArgs, "void"}},
    {"refresh_suite_contacts", async_future, kMain, {{}, "boolean"}},
    {"resolve_sentence", async_future, kMain, {kResolveSentenceArgs, "SentenceProposal[]"}},
    {"retry_suite_sync", async_future, kMain, {{}, "boolean"}},
    {"run_suite_own_action", async_future, kMain, {kRunSuiteOwnActionArgs, "string"}},
    {"suite_commands", async_future, kMain, {{}, "SuiteCommand[]"}},
    {"suite_intent_availability", async_future, kMain, {{}, "IntentAvailability"}},
    {"suite_search", async_future, kMain, {kSuiteSearchArgs, "SuiteSearchHit[]"}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::suite
