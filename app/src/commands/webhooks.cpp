// The webhook commands and the test delivery. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::webhooks {

namespace {

using enum Executor;

// What the page passes to each command and gets back.
constexpr ArgSignature kDeleteWebhookArgs[] = {{"id", "string"}};
constexpr ArgSignature kListWebhookDeliveriesArgs[] = {{"webhookId", "string | null"}, {"limit", "number", "50"}};
constexpr ArgSignature kSaveWebhookArgs[] = {{"input", "WebhookInput"}};
constexpr ArgSignature kTestWebhookArgs[] = {{"id", "string"}};

constexpr CommandRow kRows[] = {
    {"delete_webhook", blocking, kMain, {kDeleteWebhookArgs, "void"}},
    {"list_webhook_deliveries", blocking, kMain, {kListWebhookDeliveriesArgs, "WebhookDeliveryView[]"}},
    {"list_webhooks", blocking, kMain, {{}, "WebhookSummary[]"}},
    {"save_webhook", blocking, kMain, {kSaveWebhookArgs, "string"}},
    {"test_webhook", async_future, kMain, {kTestWebhookArgs, "WebhookTestResult"}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::webhooks
