#pragma once
// One delivery attempt's parts that need no runtime: the request it sends, how a transport
// failure reads, and how the outcome changes the delivery record. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_support/net/client.hpp"

namespace tavo_webhooks {

struct DeliveryError {
  enum class Kind { invalid_url, http, network, invalid_secret, secret_unavailable };
  Kind kind = Kind::network;
  std::uint16_t status = 0;  // for http
  std::string carried;       // for network and secret_unavailable

  // "Invalid webhook URL", "HTTP error: {status}", "Network error: {text}",
  // "Invalid webhook secret", "Webhook secret unavailable: {text}".
  std::string text() const;
};

// "The request timed out.", "Could not connect to the server." (a refused destination too),
// "too many HTTP redirects", else the client's own text, which never holds the URL.
std::string describe_http_error(const zarvo_support::net::HttpFailure& failure);

// The signed POST of the delivery: its stored payload as the body, Content-Type and User-Agent,
// the signature for a non-empty secret, the body's timestamp when it has one, and the webhook's
// timeout (60 s when not above 0). invalid_url for a URL that does not parse or is not a public
// HTTPS destination: nothing is sent then.
tavo_core::Result<zarvo_support::net::HttpRequest, DeliveryError> delivery_request(
    const tavo_core::WebhookConfig& webhook, const tavo_core::WebhookDelivery& delivery,
    const std::optional<std::string>& secret);

// The unsigned POST of a test delivery: the test body at `now`, Content-Type and User-Agent and
// the webhook's timeout (10 s when not above 0), to the URL with its surrounding blanks removed.
// invalid_url as for a delivery.
tavo_core::Result<zarvo_support::net::HttpRequest, DeliveryError> test_request(const tavo_core::WebhookConfig& webhook,
                                                                                tavo_core::Instant now);

// The status of a 2xx answer; an http error for any other answer (a redirect that was not
// followed included), a network error for no answer.
tavo_core::Result<long, DeliveryError> answer_outcome(const zarvo_support::net::HttpResult& result);

// Seconds before the next try after the n-th failed attempt: 60 x 2^n with n kept within 1 to
// 6, at most 3600.
std::int64_t retry_delay_seconds(std::int32_t failed_attempts);

// A 2xx answer: delivered with its status; nothing else changes.
void record_delivered(tavo_core::WebhookDelivery& delivery, long status);

// A failed attempt at `now`: one more attempt, its time, the status of an HTTP answer; retrying
// with its next time while attempts stay below the webhook's retry_attempts, else failed.
// Whether the delivery is now failed for good.
bool record_failed(tavo_core::WebhookDelivery& delivery, const DeliveryError& error, std::int32_t retry_attempts,
                   tavo_core::Instant now);

}  // namespace tavo_webhooks
