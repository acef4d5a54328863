#include "tavo_webhooks/validation.hpp"

#include "tavo_core/unicode.hpp"
#include "zarvo_support/net/url.hpp"

namespace tavo_webhooks {
namespace {

constexpr std::size_t kMaxNameCharacters = 100;

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

WebhookValidationError missing(std::string field) {
  return {WebhookValidationError::Kind::missing_field, std::move(field), 0};
}

}  // namespace

std::string WebhookValidationError::text() const {
  switch (kind) {
    case Kind::missing_field: return field + " is required";
    case Kind::field_too_long: return field + " is too long (maximum " + std::to_string(max) + " characters)";
    case Kind::invalid_url: return "Invalid URL format";
    case Kind::https_required: return "Webhook URL must use HTTPS";
    case Kind::duplicate_name: return "A webhook with this name already exists";
  }
  return {};
}

std::optional<WebhookValidationError> validate_webhook_input(std::string_view name, std::string_view url,
                                                             const std::vector<tavo_core::WebhookEvent>& events,
                                                             const std::vector<tavo_core::WebhookConfig>& existing,
                                                             std::optional<std::string_view> id) {
  if (tavo_core::unicode::trim(name).empty()) return missing("Webhook name");
  if (characters(name) > kMaxNameCharacters)
    return WebhookValidationError{WebhookValidationError::Kind::field_too_long, "Webhook name", kMaxNameCharacters};
  if (tavo_core::unicode::trim(url).empty()) return missing("Webhook URL");
  const auto parsed = zarvo_support::net::ParsedUrl::parse(url);
  if (!parsed) return WebhookValidationError{WebhookValidationError::Kind::invalid_url, {}, 0};
  if (parsed->scheme() != "https" || !zarvo_support::net::is_public_https_url(*parsed))
    return WebhookValidationError{WebhookValidationError::Kind::https_required, {}, 0};
  if (events.empty()) return missing("Webhook events");
  const std::string lowered = tavo_core::unicode::to_lower(name);
  for (const auto& other : existing) {
    if (!other.name || (id && other.id == *id)) continue;
    if (tavo_core::unicode::to_lower(*other.name) == lowered)
      return WebhookValidationError{WebhookValidationError::Kind::duplicate_name, {}, 0};
  }
  return std::nullopt;
}

}  // namespace tavo_webhooks
