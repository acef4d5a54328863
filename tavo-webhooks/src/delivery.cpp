#include "tavo_webhooks/delivery.hpp"

#include <algorithm>
#include <chrono>

#include "tavo_core/unicode.hpp"
#include "tavo_webhooks/payload.hpp"
#include "tavo_webhooks/records.hpp"
#include "tavo_webhooks/signing.hpp"

namespace tavo_webhooks {
namespace {

constexpr auto kDefaultTimeout = std::chrono::seconds(60);
constexpr auto kTestTimeout = std::chrono::seconds(10);
constexpr std::int64_t kMaxDelaySeconds = 3600;

}  // namespace

std::string DeliveryError::text() const {
  switch (kind) {
    case Kind::invalid_url: return "Invalid webhook URL";
    case Kind::http: return "HTTP error: " + std::to_string(status);
    case Kind::network: return "Network error: " + carried;
    case Kind::invalid_secret: return "Invalid webhook secret";
    case Kind::secret_unavailable: return "Webhook secret unavailable: " + carried;
  }
  return carried;
}

std::string describe_http_error(const zarvo_support::net::HttpFailure& failure) {
  using Kind = zarvo_support::net::HttpFailure::Kind;
  switch (failure.kind) {
    case Kind::timeout: return "The request timed out.";
    case Kind::connect: return "Could not connect to the server.";
    case Kind::redirect: return "too many HTTP redirects";
    default: return failure.text;
  }
}

namespace {

// The POST of a body to the webhook's URL as `url_text` reads it, with the two headers every
// request carries and the webhook's timeout or the fallback.
tavo_core::Result<zarvo_support::net::HttpRequest, DeliveryError> json_post(std::string_view url_text,
                                                                             const tavo_core::WebhookConfig& webhook,
                                                                             std::string body,
                                                                             std::chrono::milliseconds fallback) {
  auto url = zarvo_support::net::ParsedUrl::parse(url_text);
  if (!url || !zarvo_support::net::is_public_https_url(*url)) return tavo_core::err(DeliveryError{DeliveryError::Kind::invalid_url, 0, {}});
  zarvo_support::net::HttpRequest request{std::move(*url), "POST", {}, std::move(body), std::nullopt};
  request.headers.push_back({"Content-Type", "application/json"});
  request.headers.push_back({"User-Agent", "Tavo/1.0"});
  request.timeout = webhook.timeout > 0 ? std::chrono::milliseconds(webhook.timeout) : fallback;
  return request;
}

}  // namespace

tavo_core::Result<zarvo_support::net::HttpRequest, DeliveryError> delivery_request(
    const tavo_core::WebhookConfig& webhook, const tavo_core::WebhookDelivery& delivery,
    const std::optional<std::string>& secret) {
  TAVO_ASSIGN_OR_RETURN(auto request, json_post(webhook.url.value_or(""), webhook, delivery.payload.value_or(""),
                                                std::chrono::milliseconds(kDefaultTimeout)));
  if (secret && !secret->empty()) request.headers.push_back({"X-Webhook-Signature", compute_signature(request.body, *secret)});
  if (auto timestamp = payload::payload_timestamp(request.body)) request.headers.push_back({"X-Webhook-Timestamp", *timestamp});
  return request;
}

tavo_core::Result<zarvo_support::net::HttpRequest, DeliveryError> test_request(const tavo_core::WebhookConfig& webhook,
                                                                                tavo_core::Instant now) {
  return json_post(tavo_core::unicode::trim(webhook.url.value_or("")), webhook, payload::build_test_payload(now),
                   std::chrono::milliseconds(kTestTimeout));
}

tavo_core::Result<long, DeliveryError> answer_outcome(const zarvo_support::net::HttpResult& result) {
  if (!result) return tavo_core::err(DeliveryError{DeliveryError::Kind::network, 0, describe_http_error(result.error())});
  if (result->status >= 200 && result->status <= 299) return result->status;
  return tavo_core::err(DeliveryError{DeliveryError::Kind::http, static_cast<std::uint16_t>(result->status), {}});
}

std::int64_t retry_delay_seconds(std::int32_t failed_attempts) {
  const int k = std::clamp(failed_attempts, 1, 6);
  return std::min<std::int64_t>(std::int64_t{60} << k, kMaxDelaySeconds);
}

void record_delivered(tavo_core::WebhookDelivery& delivery, long status) {
  delivery.status = std::string(status_text(DeliveryStatus::delivered));
  delivery.response_code = static_cast<std::int32_t>(status);
}

bool record_failed(tavo_core::WebhookDelivery& delivery, const DeliveryError& error, std::int32_t retry_attempts,
                   tavo_core::Instant now) {
  delivery.attempts += 1;
  delivery.last_attempt_at = now;
  if (error.kind == DeliveryError::Kind::http) delivery.response_code = error.status;
  if (delivery.attempts < retry_attempts) {
    delivery.status = std::string(status_text(DeliveryStatus::retrying));
    delivery.next_retry_at = now.plus_seconds(retry_delay_seconds(delivery.attempts));
    return false;
  }
  delivery.status = std::string(status_text(DeliveryStatus::failed));
  return true;
}

}  // namespace tavo_webhooks
