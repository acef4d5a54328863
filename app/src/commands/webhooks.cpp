// The webhook commands and the test delivery. Their handlers are not in this program yet.

#include "commands/ts_of.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::commands::webhooks {

namespace {

using enum Executor;

// What the page passes to these commands and gets back, typed by the C++ values their bodies will
// read and answer with; a text only where no C++ type describes the JSON.
constexpr ArgSignature kDeleteWebhookArgs[] = {{"id", wrap::ts_of<std::string>}};
constexpr ArgSignature kListWebhookDeliveriesArgs[] = {{"webhookId", wrap::ts_of<std::optional<std::string>>},
                                                      {"limit", wrap::ts_of<std::int32_t>, "50"}};
constexpr ArgSignature kSaveWebhookArgs[] = {{"input", wrap::ts_of<ipc::WebhookInput>}};
constexpr ArgSignature kTestWebhookArgs[] = {{"id", wrap::ts_of<std::string>}};

constexpr CommandRow kRows[] = {
    {"delete_webhook", blocking, kMain, {kDeleteWebhookArgs, wrap::ts_of<void>}},
    {"list_webhook_deliveries", blocking, kMain,
     {kListWebhookDeliveriesArgs, wrap::ts_of<std::vector<ipc::WebhookDeliveryView>>}},
    {"list_webhooks", blocking, kMain, {{}, wrap::ts_of<std::vector<ipc::WebhookSummary>>}},
    {"save_webhook", blocking, kMain, {kSaveWebhookArgs, wrap::ts_of<std::string>}},
    {"test_webhook", async_future, kMain, {kTestWebhookArgs, wrap::ts_of<ipc::WebhookTestResult>}},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::webhooks
