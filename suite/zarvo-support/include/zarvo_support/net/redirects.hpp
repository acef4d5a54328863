#pragma once
// Which redirects an outgoing request follows: at most 9 in one chain, and never to a URL that
// is not a public HTTPS destination (that redirect is then the answer). Pure; any thread.

#include <cstddef>
#include <string>
#include <vector>

#include "zarvo_support/net/url.hpp"

namespace zarvo_support::net {

// A chain fails once it holds this many requested URLs.
inline constexpr std::size_t kMaxRequestedUrls = 10;
inline constexpr char kTooManyRedirects[] = "too many redirects";

struct RedirectAttempt {
  long status = 0;
  const ParsedUrl* next = nullptr;       // the Location, resolved against the current URL
  std::vector<std::string> requested;    // the chain so far, the first request included
};

struct RedirectDecision {
  enum class Kind { follow, stop, fail };
  Kind kind = Kind::stop;
  std::string error;  // for fail
};

RedirectDecision public_redirect_policy(const RedirectAttempt& attempt);

}  // namespace zarvo_support::net
