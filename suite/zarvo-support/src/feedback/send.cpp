#include "zarvo_support/feedback/send.hpp"

namespace zarvo_support::feedback {

void send_feedback(std::shared_ptr<net::HttpClient> client, std::string_view service, std::string body,
                   FeedbackDone done) {
  while (!service.empty() && service.back() == '/') service.remove_suffix(1);
  auto url = net::ParsedUrl::parse(std::string(service) + std::string(kFeedbackPath));
  if (!url) return done(tavo_core::err("feedback not sent: " + url.error()));
  net::HttpRequest request{std::move(*url), "POST", {{"Content-Type", "application/json"}}, std::move(body),
                           std::chrono::milliseconds(kFeedbackTimeout)};
  net::HttpClient& sender = *client;
  sender.send(std::move(request), [client = std::move(client), done = std::move(done)](net::HttpResult answer) {
    if (!answer) return done(tavo_core::err("feedback not sent: " + answer.error().text));
    if (answer->status < 200 || answer->status > 299)
      return done(tavo_core::err("feedback not sent: HTTP " + std::to_string(answer->status)));
    done(tavo_core::ok);
  });
}

}  // namespace zarvo_support::feedback
