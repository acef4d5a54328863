#pragma once
// Posting a feedback report to the maker's feedback service: one POST of the report's JSON to
// "/v1/feedback" below the service's address, within 20 seconds, whose answer's body is not read.
//
// Threads: any. The call returns at once; `done` runs exactly once, on the client's thread, on
// its blocking pool or on the calling thread, and must not block.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_support/net/client.hpp"

namespace zarvo_support::feedback {

inline constexpr std::string_view kFeedbackPath = "/v1/feedback";
inline constexpr std::chrono::seconds kFeedbackTimeout{20};

using FeedbackDone = std::function<void(tavo_core::Result<void, std::string>)>;

// Gives `done` nothing for a 2xx answer; "feedback not sent: HTTP {status}" for any other,
// "feedback not sent: {text}" with the client's description when no answer came (a service
// address that does not parse included). Trailing "/" of the service's address are ignored. The
// client is kept until the answer.
void send_feedback(std::shared_ptr<net::HttpClient> client, std::string_view service, std::string body,
                   FeedbackDone done);

}  // namespace zarvo_support::feedback
