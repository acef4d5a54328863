// A delivery's request and outcome against a real receiver on loopback, with the signature
// checked by Python's hmac over the bytes the receiver got.

#include "tavo_webhooks/delivery.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_webhooks/records.hpp"
#include "tavo_webhooks/signing.hpp"

namespace {

namespace net = zarvo_support::net;
using tavo_core::Instant;
using tavo_core::WebhookConfig;
using tavo_core::WebhookDelivery;
using tavo_testing::HttpsRecorder;
using tavo_webhooks::DeliveryError;
using namespace std::chrono_literals;

const Instant kAttemptAt = *Instant::from_civil(2026, 6, 1, 9, 0, 0, 250000000);
constexpr char kBody[] = "{\n  \"data\" : {},\n  \"event\" : \"time_entry_started\",\n  \"timestamp\" : \"2026-06-01T09:00:00Z\"\n}";

std::shared_ptr<net::HttpClient> client_for(const HttpsRecorder& recorder) {
  auto test = net::parse_test_destinations(std::string(tavo_testing::kRecorderHost) + "=127.0.0.1");
  auto builder = net::public_client_builder(std::make_shared<net::TestDestinations>(std::move(*test)));
  builder.ca_file = recorder.ca_file();
  builder.blocking = [](std::function<void()> job) { job(); };
  return builder.build().value();
}

WebhookConfig webhook(std::string url, std::int32_t retry_attempts = 3, std::int32_t timeout = 5000) {
  WebhookConfig config;
  config.id = "w1";
  config.url = std::move(url);
  config.retry_attempts = retry_attempts;
  config.timeout = timeout;
  return config;
}

WebhookDelivery pending(std::string payload = kBody) {
  WebhookDelivery delivery;
  delivery.id = "d1";
  delivery.webhook_id = "w1";
  delivery.payload = std::move(payload);
  delivery.status = "pending";
  delivery.created_at = kAttemptAt;
  return delivery;
}

// Python's own HMAC of the received bytes under the key.
std::string python_signature(const std::string& body_b64, const std::string& key) {
  tavo_testing::TempDir dir;
  const auto out = dir.path() / "mac";
  const bool ran = tavo_testing::run_quietly(
      {"python3", "-c",
       "import base64,hmac,hashlib,sys;open(sys.argv[3],'w').write('sha256='+hmac.new(sys.argv[2].encode(),"
       "base64.b64decode(sys.argv[1]),hashlib.sha256).hexdigest())",
       body_b64, key, out.string()});
  EXPECT_TRUE(ran);
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WebhookDelivery, TheReceiverGetsTheStoredBytesSignedAndStamped) {
  HttpsRecorder recorder;
  auto client = client_for(recorder);
  const auto request = tavo_webhooks::delivery_request(webhook(recorder.url("/hook")), pending(), std::string("s3cr€t"));
  ASSERT_TRUE(request);
  ASSERT_TRUE(tavo_webhooks::answer_outcome(client->send_and_wait(*request)));
  const auto got = recorder.logged("request").at(0);
  EXPECT_EQ(got["headers"]["content-type"], "application/json");
  EXPECT_EQ(got["headers"]["user-agent"], "Tavo/1.0");
  EXPECT_EQ(got["headers"]["x-webhook-timestamp"], "2026-06-01T09:00:00Z");
  EXPECT_EQ(got["headers"]["x-webhook-signature"], python_signature(got["body_b64"], "s3cr€t"));
  EXPECT_EQ(got["headers"]["x-webhook-signature"], tavo_webhooks::compute_signature(kBody, "s3cr€t"));

  for (const auto& secret : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const auto unsigned_request =
        tavo_webhooks::delivery_request(webhook(recorder.url("/hook")), pending("[1]"), secret).value();
    ASSERT_TRUE(client->send_and_wait(unsigned_request));
  }
  const auto requests = recorder.logged("request");
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_FALSE(requests[i]["headers"].contains("x-webhook-signature")) << "no signature without a secret";
    EXPECT_FALSE(requests[i]["headers"].contains("x-webhook-timestamp")) << "no timestamp in an array body";
  }
}

TEST(WebhookDelivery, AnswersGiveTheRecordsNextState) {
  HttpsRecorder recorder;
  recorder.configure({{"/ok", {{"status", 200}}},
                      {"/empty", {{"status", 204}}},
                      {"/moved", {{"status", 302}, {"location", "http://elsewhere.example/"}}},
                      {"/missing", {{"status", 404}}},
                      {"/broken", {{"status", 500}}},
                      {"/slow", {{"delay", 3}}}});
  auto client = client_for(recorder);
  std::string refused_url;
  {
    HttpsRecorder gone;
    refused_url = gone.url("/in");
  }
  struct Case {
    std::string url;
    std::int32_t timeout;
    const char* status;
    std::optional<std::int32_t> code;
    std::int32_t attempts;
    std::optional<std::int64_t> retry_in;
    std::string log;
  };
  const Case cases[] = {
      {recorder.url("/ok"), 5000, "delivered", 200, 0, std::nullopt, ""},
      {recorder.url("/empty"), 5000, "delivered", 204, 0, std::nullopt, ""},
      {recorder.url("/moved"), 5000, "retrying", 302, 1, 120, "HTTP error: 302"},
      {recorder.url("/missing"), 5000, "retrying", 404, 1, 120, "HTTP error: 404"},
      {recorder.url("/broken"), 5000, "retrying", 500, 1, 120, "HTTP error: 500"},
      {recorder.url("/slow"), 300, "retrying", std::nullopt, 1, 120, "Network error: The request timed out."},
      {refused_url, 5000, "retrying", std::nullopt, 1, 120, "Network error: Could not connect to the server."},
      {"http://" + std::string(tavo_testing::kRecorderHost) + "/", 5000, "retrying", std::nullopt, 1, 120,
       "Invalid webhook URL"},
  };
  for (const auto& c : cases) {
    auto delivery = pending();
    const auto config = webhook(c.url, 3, c.timeout);
    std::string log;
    auto request = tavo_webhooks::delivery_request(config, delivery, std::nullopt);
    auto outcome = request ? tavo_webhooks::answer_outcome(client->send_and_wait(*request))
                           : tavo_core::Result<long, DeliveryError>(tavo_core::err(request.error()));
    if (outcome) {
      tavo_webhooks::record_delivered(delivery, *outcome);
    } else {
      log = outcome.error().text();
      tavo_webhooks::record_failed(delivery, outcome.error(), config.retry_attempts, kAttemptAt);
    }
    EXPECT_EQ(delivery.status, c.status) << c.url;
    EXPECT_EQ(delivery.response_code, c.code) << c.url;
    EXPECT_EQ(delivery.attempts, c.attempts) << c.url;
    EXPECT_EQ(delivery.next_retry_at, c.retry_in ? kAttemptAt.plus_seconds(*c.retry_in) : std::nullopt) << c.url;
    EXPECT_EQ(log, c.log) << c.url;
  }
}

TEST(WebhookDelivery, RetriesWaitLongerEachTimeUpToAnHour) {
  const std::int64_t expected[] = {120, 120, 240, 480, 960, 1920, 3600, 3600, 3600};
  for (std::int32_t n = 0; n < 9; ++n) EXPECT_EQ(tavo_webhooks::retry_delay_seconds(n), expected[n]) << n;

  struct Case {
    std::int32_t retry_attempts;
    const char* status;
  };
  for (const Case c : {Case{1, "failed"}, Case{0, "failed"}, Case{-1, "failed"}, Case{2, "retrying"}}) {
    auto delivery = pending();
    const bool final = tavo_webhooks::record_failed(delivery, DeliveryError{DeliveryError::Kind::http, 500, {}},
                                                    c.retry_attempts, kAttemptAt);
    EXPECT_EQ(delivery.status, c.status) << c.retry_attempts;
    EXPECT_EQ(final, std::string(c.status) == "failed") << c.retry_attempts;
    EXPECT_EQ(delivery.next_retry_at.has_value(), !final) << "a final failure keeps next_retry_at";
  }
  auto third = pending();
  third.attempts = 2;
  third.next_retry_at = kAttemptAt;
  tavo_webhooks::record_delivered(third, 200);
  EXPECT_EQ(third.attempts, 2);
  EXPECT_EQ(third.next_retry_at, kAttemptAt) << "success changes only status and code";
}

}  // namespace
