#include "zarvo_support/feedback/send.hpp"

namespace zarvo_support::feedback {

tavo_core::Result<void, std::string> send_feedback(net::HttpClient& client, std::string_view service,
                                                   std::string body) {
  while (!service.empty() && service.back() == '/') service.remove_suffix(1);
  auto url = net::ParsedUrl::parse(std::string(service) + std::string(kFeedbackPath));
  if (!url) return tavo_core::err("feedback not sent: " + url.error());
  net::HttpRequest request{std::move(*url), "POST", {{"Content-Type", "application/json"}}, std::move(body),
                           std::chrono::milliseconds(kFeedbackTimeout)};
  const auto answer = client.send_and_wait(std::move(request));
  if (!answer) return tavo_core::err("feedback not sent: " + answer.error().text);
  if (answer->status < 200 || answer->status > 299)
    return tavo_core::err("feedback not sent: HTTP " + std::to_string(answer->status));
  return tavo_core::ok;
}

}  // namespace zarvo_support::feedback
