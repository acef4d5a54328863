#include "zarvo_support/net/redirects.hpp"

namespace zarvo_support::net {

RedirectDecision public_redirect_policy(const RedirectAttempt& attempt) {
  // The limit comes first: the 10th redirect fails even towards a public URL.
  if (attempt.requested.size() >= kMaxRequestedUrls) return {RedirectDecision::Kind::fail, kTooManyRedirects};
  if (attempt.next != nullptr && is_public_https_url(*attempt.next)) return {RedirectDecision::Kind::follow, {}};
  return {RedirectDecision::Kind::stop, {}};
}

}  // namespace zarvo_support::net
