#pragma once
// The webhook list as the front end receives it: one summary per configuration, never with
// its secret.

#include <string_view>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_app/services/webhook_store.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::services::webhooks_ipc {

inline constexpr std::string_view kLogTarget = "tavo_app::services::webhooks_ipc";

// One summary per configuration, in order. After the first failure of the credential store
// (one warning) no further secret is asked for and the rest count as without secret; a failed
// delivery read counts as no delivery.
std::vector<ipc::WebhookSummary> webhook_views(const std::vector<tavo_core::WebhookConfig>& configs,
                                               const WebhookStore& store);

}  // namespace tavo_app::services::webhooks_ipc
