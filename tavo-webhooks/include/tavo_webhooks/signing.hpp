#pragma once
// The signature a delivery carries: HMAC-SHA256 of the body under the webhook's secret. Pure;
// any thread. The secret is never logged or kept beyond the call.

#include <string>
#include <string_view>

namespace tavo_webhooks {

// "sha256=" and the MAC as 64 lower-case hexadecimal digits; the key is the secret's bytes as
// stored, the message the body's bytes.
std::string compute_signature(std::string_view message, std::string_view key);

}  // namespace tavo_webhooks
