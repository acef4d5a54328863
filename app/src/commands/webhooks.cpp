// The webhook commands and the test delivery. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::webhooks {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"delete_webhook", blocking, kMain},
    {"list_webhook_deliveries", blocking, kMain},
    {"list_webhooks", blocking, kMain},
    {"save_webhook", blocking, kMain},
    {"test_webhook", async_future, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::webhooks
