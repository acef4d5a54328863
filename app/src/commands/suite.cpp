// The suite palette commands, the sentence resolution and this application's own suite
// actions. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::suite {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"invoke_suite_action", async_future, kMain},
    {"open_suite_ask_link", async_future, kMain},
    {"refresh_suite_contacts", async_future, kMain},
    {"resolve_sentence", async_future, kMain},
    {"retry_suite_sync", async_future, kMain},
    {"run_suite_own_action", async_future, kMain},
    {"suite_commands", async_future, kMain},
    {"suite_intent_availability", async_future, kMain},
    {"suite_search", async_future, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::suite
