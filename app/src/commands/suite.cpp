// The suite palette commands, the sentence resolution and this application's own suite
// actions. Their handlers are not in this program yet.

#include "commands/ts_of.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::commands::suite {

namespace {

using enum Executor;

// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kInvokeSuiteActionArgs[] = {{"actionId", wrap::ts_of<std::string>},
                                                   {"paramsJson", wrap::ts_of<std::string>}};
constexpr ArgSignature kOpenSuiteAskLinkArgs[] = {{"rowId", wrap::ts_of<std::string>}};
constexpr ArgSignature kResolveSentenceArgs[] = {{"sentence", wrap::ts_of<std::string>}};
constexpr ArgSignature kRunSuiteOwnActionArgs[] = {{"actionId", wrap::ts_of<std::string>},
                                                   {"paramsJson", wrap::ts_of<std::string>}};
constexpr ArgSignature kSuiteSearchArgs[] = {{"query", wrap::ts_of<std::string>}};

constexpr CommandRow kRows[] = {
    {"invoke_suite_action", async_future, kMain, {kInvokeSuiteActionArgs, wrap::ts_of<ipc::SuiteActionResult>}},
    {"open_suite_ask_link", async_future, kMain, {kOpenSuiteAskLinkArgs, wrap::ts_of<void>}},
    {"refresh_suite_contacts", async_future, kMain, {{}, wrap::ts_of<bool>}},
    {"resolve_sentence", async_future, kMain, {kResolveSentenceArgs, wrap::ts_of<std::vector<ipc::SentenceProposal>>}},
    {"retry_suite_sync", async_future, kMain, {{}, wrap::ts_of<bool>}},
    {"run_suite_own_action", async_future, kMain, {kRunSuiteOwnActionArgs, wrap::ts_of<std::string>}},
    {"suite_commands", async_future, kMain, {{}, wrap::ts_of<std::vector<ipc::SuiteCommand>>}},
    {"suite_intent_availability", async_future, kMain, {{}, wrap::ts_of<ipc::IntentAvailability>}},
    {"suite_search", async_future, kMain, {kSuiteSearchArgs, wrap::ts_of<std::vector<ipc::SuiteSearchHit>>}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::suite
