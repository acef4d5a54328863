// The HTTPS client against a real receiver on loopback: names come from test destinations
// (loopback addresses only), so nothing here reaches another machine.

#include "zarvo_support/net/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"

namespace {

namespace net = zarvo_support::net;
using net::HttpFailure;
using net::IpAddress;
using tavo_testing::HttpsRecorder;
using namespace std::chrono_literals;

// The receiver listens on these; only the first two count as public for the client.
const std::vector<std::string> kListening = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};

std::shared_ptr<net::TestDestinations> destinations(std::string_view text) {
  auto parsed = net::parse_test_destinations(text);
  EXPECT_TRUE(parsed) << text;
  return std::make_shared<net::TestDestinations>(std::move(*parsed));
}

std::shared_ptr<net::HttpClient> client_for(const HttpsRecorder& recorder, std::shared_ptr<const net::TestDestinations> test,
                                            std::size_t body_limit = 0) {
  auto builder = net::public_client_builder(std::move(test));
  builder.ca_file = recorder.ca_file();
  builder.timeout = 10s;
  builder.body_limit = body_limit;
  builder.blocking = [](std::function<void()> job) { job(); };
  return builder.build().value();
}

net::HttpRequest post(const std::string& url, std::string body = "{}") {
  return net::HttpRequest{net::ParsedUrl::parse(url).value(), "POST", {{"Content-Type", "application/json"}},
                          std::move(body), std::nullopt};
}

class NetClient : public ::testing::Test {
 protected:
  HttpsRecorder recorder{kListening};
  std::shared_ptr<const net::TestDestinations> test = destinations(
      "hooks.tavo-test.example=127.0.0.1;other.tavo-test.example=127.0.0.2;mixed.tavo-test.example=127.0.0.1,~127.0.0.3;"
      "example.com=~127.0.0.3;inside.tavo-test.example=~127.0.0.3");
};

// A request that alone keeps its client: the last reference goes with the done callback on the
// client's own thread, which then ends by itself; a later client works as before.
TEST_F(NetClient, TheLastReferenceMayGoInADoneCallback) {
  for (int i = 0; i < 3; ++i) {
    std::atomic<long> status = 0;
    std::atomic<bool> released = false;
    {
      auto client = client_for(recorder, test);
      net::HttpClient& sender = *client;
      sender.send(post(recorder.url("/in")), [client, &status, &released](net::HttpResult answer) mutable {
        status = answer ? answer->status : -1;
        client.reset();
        released = true;
      });
    }
    ASSERT_TRUE(tavo_testing::wait_until([&] { return released.load(); }));
    EXPECT_EQ(status.load(), 200);
  }
  EXPECT_EQ(recorder.logged("request").size(), 3u);
}

TEST_F(NetClient, APostReachesTheReceiverWithItsBody) {
  auto client = client_for(recorder, test);
  const auto answer = client->send_and_wait(post(recorder.url("/in"), R"({"a":1})"));
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  const auto requests = recorder.logged("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(requests[0]["body_b64"], "eyJhIjoxfQ==");
}

TEST_F(NetClient, HostileDestinationsAreRefusedBeforeAnyConnection) {
  auto client = client_for(recorder, test);
  const std::string port = std::to_string(recorder.port());
  const std::vector<std::string> hostile = {
      "https://0x7f.1:" + port + "/",
      "https://2130706433:" + port + "/",
      "https://127.1:" + port + "/",
      "https://127.0.0.1:" + port + "/",
      "https://127.0.0.1.:" + port + "/",
      "https://[::ffff:127.0.0.1]:" + port + "/",
      "https://[::1]:" + port + "/",
      "https://ex%41mple.com:" + port + "/",
      "https://inside.tavo-test.example:" + port + "/",
      "https://mixed.tavo-test.example:" + port + "/",
      "https://hooks.tavo-test.example\\evil:" + port + "/",
      "https://hooks.tavo-test.example\t:" + port + "/",
      "https://user@hooks.tavo-test.example:" + port + "/",
      "https://user:pass@hooks.tavo-test.example:" + port + "/",
      "https://:pass@hooks.tavo-test.example:" + port + "/",
      "https://localhost.:" + port + "/",
      "http://hooks.tavo-test.example:" + port + "/",
  };
  for (const auto& text : hostile) {
    auto url = net::ParsedUrl::parse(text);
    if (!url) continue;  // no URL: nothing to send
    const bool passes_url_test = net::is_public_https_url(*url);
    // The destination is the client's own check too, for a caller that skipped the URL test;
    // user information is the URL test's alone.
    if (!passes_url_test && url->user()) continue;
    const auto answer = client->send_and_wait(net::HttpRequest{*url, "POST", {}, "{}", std::nullopt});
    EXPECT_FALSE(answer) << text;
    if (!answer) {
      EXPECT_NE(answer.error().kind, HttpFailure::Kind::other) << text << ": " << answer.error().text;
    }
  }
  EXPECT_TRUE(recorder.logged("connection").empty()) << recorder.logged("connection").size() << " connections";
}

TEST_F(NetClient, ANameWithOneAddressNotAllowedIsRefusedAsAWhole) {
  auto client = client_for(recorder, test);
  const auto answer = client->send_and_wait(post(recorder.url("/in", "mixed.tavo-test.example")));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpFailure::Kind::connect);
  EXPECT_EQ(answer.error().cause, "webhook destination is not public");
  EXPECT_TRUE(recorder.logged("connection").empty());
}

TEST_F(NetClient, EachRequestLooksTheNameUpOnceAndLandsWhereItWasChecked) {
  auto changing = std::make_shared<net::TestDestinations>();
  auto lookups = std::make_shared<std::atomic<int>>(0);
  changing->allowed = {IpAddress::v4(127, 0, 0, 1), IpAddress::v4(127, 0, 0, 2)};
  changing->lookup = [lookups](std::string_view) -> std::optional<std::vector<IpAddress>> {
    const int n = ++*lookups;
    return std::vector<IpAddress>{n == 1 ? IpAddress::v4(127, 0, 0, 1) : IpAddress::v4(127, 0, 0, 2)};
  };
  auto client = client_for(recorder, changing);
  ASSERT_TRUE(client->send_and_wait(post(recorder.url("/first"))));
  EXPECT_EQ(lookups->load(), 1);
  ASSERT_TRUE(client->send_and_wait(post(recorder.url("/second"))));
  EXPECT_EQ(lookups->load(), 2);
  const auto requests = recorder.logged("request");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["local"], "127.0.0.1");
  EXPECT_EQ(requests[1]["local"], "127.0.0.2");
  EXPECT_EQ(recorder.logged("connection").size(), 2u) << "no connection is reused";
}

TEST_F(NetClient, TheProxyEnvironmentIsIgnored) {
  tavo_testing::ScopedEnv https_proxy("https_proxy", "http://127.0.0.1:9");
  tavo_testing::ScopedEnv all_proxy("ALL_PROXY", "http://127.0.0.1:9");
  auto client = client_for(recorder, test);
  const auto answer = client->send_and_wait(post(recorder.url("/in")));
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
}

TEST_F(NetClient, RedirectsFollowNineHopsAndNeverLeaveThePublicPlaces) {
  nlohmann::json paths = nlohmann::json::object();
  for (int i = 0; i < 10; ++i) paths["/r" + std::to_string(i)] = {{"status", 302}, {"location", "/r" + std::to_string(i + 1)}};
  paths["/to-loopback"] = {{"status", 302}, {"location", "https://127.0.0.1:" + std::to_string(recorder.port()) + "/never"}};
  paths["/to-http"] = {{"status", 301}, {"location", recorder.url("/never").replace(0, 5, "http")}};
  paths["/repeat"] = {{"status", 307}, {"location", recorder.url("/landed", tavo_testing::kRecorderOtherHost)}};
  paths["/see-other"] = {{"status", 303}, {"location", "/landed"}};
  recorder.configure(paths);
  auto client = client_for(recorder, test);

  const auto nine = client->send_and_wait(post(recorder.url("/r1")));
  ASSERT_TRUE(nine) << nine.error().text;
  EXPECT_EQ(nine->status, 200) << "r1 to r10: nine redirects";

  const auto ten = client->send_and_wait(post(recorder.url("/r0")));
  ASSERT_FALSE(ten);
  EXPECT_EQ(ten.error().kind, HttpFailure::Kind::redirect);
  EXPECT_EQ(ten.error().cause, "too many redirects");

  for (const char* path : {"/to-loopback", "/to-http"}) {
    const auto stopped = client->send_and_wait(post(recorder.url(path)));
    ASSERT_TRUE(stopped) << path;
    EXPECT_GE(stopped->status, 301) << path << ": the redirect is the answer";
  }
  const auto before = recorder.logged("request").size();
  ASSERT_TRUE(client->send_and_wait(post(recorder.url("/repeat"), "kept")));
  ASSERT_TRUE(client->send_and_wait(post(recorder.url("/see-other"), "dropped")));
  const auto requests = recorder.logged("request");
  ASSERT_EQ(requests.size(), before + 4);
  EXPECT_EQ(requests[before + 1]["method"], "POST") << "307 repeats the POST";
  EXPECT_EQ(requests[before + 1]["body_b64"], "a2VwdA==");
  EXPECT_EQ(requests[before + 1]["local"], "127.0.0.2") << "the new host is resolved and pinned again";
  EXPECT_EQ(requests[before + 3]["method"], "GET") << "303 goes on as a GET";
  for (const auto& request : requests) EXPECT_NE(request["path"], "/never") << "never past a stop";
}

TEST_F(NetClient, PlainHttpIsRefusedBeforeAnythingIsSent) {
  auto client = client_for(recorder, test);
  const auto answer = client->send_and_wait(post(recorder.url("/in").replace(0, 5, "http")));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, HttpFailure::Kind::refused);
  EXPECT_TRUE(recorder.log().empty());
}

TEST_F(NetClient, TimeoutsRefusalsAndEndlessBodies) {
  recorder.configure({{"/slow", {{"delay", 5}}}, {"/held", {{"hold", true}}}, {"/stream", {{"stream", true}}},
                      {"/big", {{"announce", 8388609}}}, {"/small", {{"body", "hello"}}}});
  auto client = client_for(recorder, test);
  auto quick = post(recorder.url("/slow"));
  quick.timeout = 300ms;
  const auto slow = client->send_and_wait(std::move(quick));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, HttpFailure::Kind::timeout);

  auto held_request = post(recorder.url("/held"));
  held_request.timeout = 300ms;
  const auto held = client->send_and_wait(std::move(held_request));
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().kind, HttpFailure::Kind::timeout);

  const auto streamed = client->send_and_wait(post(recorder.url("/stream")));
  ASSERT_TRUE(streamed) << "the status is all a delivery reads: " << streamed.error().text;
  EXPECT_EQ(streamed->status, 200);

  {
    tavo_testing::TempDir unused;
    HttpsRecorder gone;
    const std::string refused_url = gone.url("/in");
    gone.stop();
    const auto refused = client->send_and_wait(post(refused_url));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpFailure::Kind::connect) << refused.error().text;
  }

  auto reader = client_for(recorder, test, 8388608);
  const auto big = reader->send_and_wait(post(recorder.url("/big")));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, HttpFailure::Kind::too_large);
  const auto endless = reader->send_and_wait(post(recorder.url("/stream")));
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().kind, HttpFailure::Kind::too_large);
  const auto small = reader->send_and_wait(post(recorder.url("/small")));
  ASSERT_TRUE(small) << small.error().text;
  EXPECT_EQ(small->body, "hello");
}

TEST_F(NetClient, AStoppedClientEndsWhatItHeld) {
  recorder.configure({{"/held", {{"hold", true}}}});
  auto client = client_for(recorder, test);
  std::atomic<bool> ended{false};
  HttpFailure::Kind kind = HttpFailure::Kind::other;
  client->send(post(recorder.url("/held")), [&](net::HttpResult result) {
    if (!result) kind = result.error().kind;
    ended = true;
  });
  ASSERT_TRUE(tavo_testing::wait_until([&] { return recorder.logged("request").size() == 1; }));
  client.reset();
  EXPECT_TRUE(ended);
  EXPECT_EQ(kind, HttpFailure::Kind::stopped);
}

TEST(TestDestinations, TheirTextNamesAddressesAndWhichAreAllowed) {
  const auto parsed = net::parse_test_destinations("a.example=127.0.0.1;b.example=127.0.0.1,~127.0.0.2");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->allowed, (std::set<IpAddress>{IpAddress::v4(127, 0, 0, 1)}));
  EXPECT_EQ(parsed->lookup("b.example")->size(), 2u);
  EXPECT_FALSE(parsed->lookup("c.example"));
  for (const char* text : {"a.example", "=127.0.0.1", "a.example=127.1", "a.example=127.0.0.1;;"}) {
    EXPECT_FALSE(net::parse_test_destinations(text)) << text;
  }
}

}  // namespace
