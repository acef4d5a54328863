// The feedback report against the loopback HTTPS receiver: the body goes to /v1/feedback as it is
// given, a 2xx answer is success, any other status and a missing answer are the report's texts.

#include "zarvo_support/feedback/send.hpp"

#include <gtest/gtest.h>

#include <future>

#include "tavo_testing/https_recorder.hpp"

namespace zarvo_support::testing {
namespace {

using tavo_testing::HttpsRecorder;

std::shared_ptr<net::HttpClient> feedback_client(const HttpsRecorder& recorder) {
  auto test = net::parse_test_destinations(std::string(tavo_testing::kRecorderHost) + "=127.0.0.1");
  auto builder = net::public_client_builder(std::make_shared<net::TestDestinations>(std::move(*test)));
  builder.ca_file = recorder.ca_file();
  builder.blocking = [](std::function<void()> job) { job(); };
  return builder.build().value();
}

tavo_core::Result<void, std::string> send(std::shared_ptr<net::HttpClient> client, const std::string& service,
                                          std::string body) {
  std::promise<tavo_core::Result<void, std::string>> outcome;
  auto answer = outcome.get_future();
  feedback::send_feedback(std::move(client), service, std::move(body),
                          [&outcome](tavo_core::Result<void, std::string> result) { outcome.set_value(std::move(result)); });
  return answer.get();
}

TEST(FeedbackSend, TheReportIsPostedAndItsAnswerRead) {
  HttpsRecorder recorder;
  recorder.configure({{"/v1/feedback", {{"status", 204}}}});
  auto client = feedback_client(recorder);
  const std::string body = R"({"app":"tavo","version":"1.0","kind":"bug","message":"hello"})";
  ASSERT_TRUE(send(client, recorder.url("//"), body));
  const auto requests = recorder.logged("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/v1/feedback") << "trailing slashes of the address are dropped";
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(tavo_testing::request_body(requests[0]), body);

  for (const int status : {500, 503, 302}) {
    recorder.configure({{"/v1/feedback", {{"status", status}}}});
    EXPECT_EQ(send(client, recorder.url(""), body).error(),
              "feedback not sent: HTTP " + std::to_string(status));
  }
}

TEST(FeedbackSend, NoAnswerGivesTheClientsDescription) {
  std::string address;
  std::shared_ptr<net::HttpClient> client;
  {
    HttpsRecorder gone;
    address = gone.url("");
    client = feedback_client(gone);
  }
  const auto refused = send(client, address, "{}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("feedback not sent: error trying to connect: ", 0), 0u) << refused.error();
  EXPECT_EQ(send(client, "https://127.0.0.1/", "{}").error(),
            "feedback not sent: error trying to connect: webhook destination is not public");
}

}  // namespace
}  // namespace zarvo_support::testing
