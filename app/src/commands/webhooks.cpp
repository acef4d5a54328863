// The webhook commands: the list, the deliveries, a save, a delete and the test delivery go
// through the program's webhook service and reject with its text; without one (a probe build)
// they reject. A test build refuses the test delivery before anything is read.

#include "commands/ts_of.hpp"
#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/services/webhook_commands.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/webhooks.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::commands::webhooks {

namespace {

using enum Executor;
namespace wi = services::webhooks_ipc;

inline constexpr char kUnavailable[] = "Webhooks are not available in this build";

tavo_core::Result<std::shared_ptr<tavo_webhooks::WebhookService>, std::string> service_of(
    const state::AppState& state) {
  const auto& webhooks = state.services().webhooks;
  auto service = webhooks ? webhooks->service() : nullptr;
  if (!service) return tavo_core::err(std::string(kUnavailable));
  return service;
}

constexpr auto kListWebhooks = wrap::command(wrap::answer<std::vector<ipc::WebhookSummary>>, wrap::state);
Outcome body_list_webhooks(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kListWebhooks));
  auto& [state] = args;
  TAVO_ASSIGN_OR_RETURN(auto service, service_of(*state));
  return kListWebhooks.reply(wi::list_webhooks(*service));
}

constexpr auto kListWebhookDeliveries =
    wrap::command(wrap::answer<std::vector<ipc::WebhookDeliveryView>>, wrap::state,
                  wrap::opt<std::string>("webhookId"), wrap::arg<std::int32_t>("limit", "50"));
Outcome body_list_webhook_deliveries(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kListWebhookDeliveries));
  auto& [state, webhook_id, limit] = args;
  TAVO_ASSIGN_OR_RETURN(auto service, service_of(*state));
  return kListWebhookDeliveries.reply(wi::list_webhook_deliveries(*service, webhook_id, limit));
}

constexpr auto kSaveWebhook =
    wrap::command(wrap::answer<std::string>, wrap::state, wrap::arg<ipc::WebhookInput>("input"));
Outcome body_save_webhook(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSaveWebhook));
  auto& [state, input] = args;
  TAVO_ASSIGN_OR_RETURN(auto service, service_of(*state));
  return kSaveWebhook.reply(wi::save_webhook(*service, input));
}

constexpr auto kDeleteWebhook = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("id"));
Outcome body_delete_webhook(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDeleteWebhook));
  auto& [state, id] = args;
  TAVO_ASSIGN_OR_RETURN(auto service, service_of(*state));
  return kDeleteWebhook.reply(wi::delete_webhook(*service, id));
}

constexpr auto kTestWebhook =
    wrap::command(wrap::answer<ipc::WebhookTestResult>, wrap::state, wrap::arg<std::string>("id"));
// Answers once the receiver has: the request holds no runtime thread while it waits.
void body_test_webhook(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  auto args = wrap::decode(env, call, kTestWebhook);
  if (!args) return answer(wrap::rejection(std::move(args).error()));
  auto& [state, id] = *args;
  if (auto refused = variant::refuse_in_test_build(
          "test_webhook", [&](std::string_view key) { return state->translate_with_args(key); }))
    return answer(wrap::rejection(std::move(*refused)));
  auto service = service_of(*state);
  if (!service) return answer(wrap::rejection(std::move(service).error()));
  wi::test_webhook(**service, id, tavo_core::Instant::now(),
                   [answer](const wi::CommandResult<ipc::WebhookTestResult>& result) { answer(kTestWebhook.reply(result)); });
}

constexpr CommandRow kRows[] = {
    {"delete_webhook", blocking, kMain, kDeleteWebhook.signature(), body_delete_webhook},
    {"list_webhook_deliveries", blocking, kMain, kListWebhookDeliveries.signature(), body_list_webhook_deliveries},
    {"list_webhooks", blocking, kMain, kListWebhooks.signature(), body_list_webhooks},
    {"save_webhook", blocking, kMain, kSaveWebhook.signature(), body_save_webhook},
    {"test_webhook", async_future, kMain, kTestWebhook.signature(), nullptr, nullptr, body_test_webhook},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::webhooks
