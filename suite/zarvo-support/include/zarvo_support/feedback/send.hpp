#pragma once
// Posting a feedback report to the maker's feedback service: one POST of the report's JSON to
// "/v1/feedback" below the service's address, within 20 seconds, whose answer's body is not read.
//
// Threads: any but the GTK main thread; the call waits for the answer.

#include <chrono>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_support/net/client.hpp"

namespace zarvo_support::feedback {

inline constexpr std::string_view kFeedbackPath = "/v1/feedback";
inline constexpr std::chrono::seconds kFeedbackTimeout{20};

// Nothing for a 2xx answer; "feedback not sent: HTTP {status}" for any other, "feedback not
// sent: {text}" with the client's description when no answer came (a service address that does
// not parse included). Trailing "/" of the service's address are ignored.
tavo_core::Result<void, std::string> send_feedback(net::HttpClient& client, std::string_view service,
                                                   std::string body);

}  // namespace zarvo_support::feedback
