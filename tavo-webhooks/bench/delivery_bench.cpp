// Speed of one webhook delivery to the loopback HTTPS recorder: the signed request built from
// the stored payload, sent through the delivery client (name judged, address pinned, a new
// connection, its own thread) and its answer read, beside a bare curl POST of the same body
// and headers to the same receiver on a new connection, timed in turns in the same run.
// Goal: x_floor at most 1.5.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/https_recorder.hpp"
#include "tavo_webhooks/delivery.hpp"
#include "zarvo_support/net/client.hpp"
#include "zarvo_support/net/resolver.hpp"

namespace {

namespace net = zarvo_support::net;

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One POST with curl alone: the same body and headers, the recorder's name pinned to loopback.
bool bare_post(const tavo_testing::HttpsRecorder& recorder, const std::string& url, const net::HttpRequest& request) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers) headers = curl_slist_append(headers, (header.name + ": " + header.value).c_str());
  curl_slist* resolve =
      curl_slist_append(nullptr, (std::string(tavo_testing::kRecorderHost) + ":" + std::to_string(recorder.port()) + ":127.0.0.1").c_str());
  const std::string ca = recorder.ca_file().string();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);
  const bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_slist_free_all(resolve);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return ok;
}

void BM_DeliveryVsBareCurlPost(benchmark::State& state) {
  tavo_testing::HttpsRecorder recorder;
  auto test = net::parse_test_destinations(std::string(tavo_testing::kRecorderHost) + "=127.0.0.1");
  auto builder = net::public_client_builder(std::make_shared<net::TestDestinations>(std::move(*test)));
  builder.ca_file = recorder.ca_file();
  builder.blocking = [](std::function<void()> job) { job(); };
  auto client = builder.build().value();

  tavo_core::WebhookConfig webhook;
  webhook.id = "bench";
  webhook.url = recorder.url("/hook");
  webhook.timeout = 10000;
  tavo_core::WebhookDelivery delivery;
  delivery.id = "d";
  delivery.payload = std::string(R"({"data":{"description":"bench","id":"e1"},"event":"time_entry_stopped","timestamp":"2026-03-20T17:00:00Z"})");
  const std::optional<std::string> secret = std::string("bench secret");
  const auto sample = tavo_webhooks::delivery_request(webhook, delivery, secret).value();

  using Clock = std::chrono::steady_clock;
  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    auto began = Clock::now();
    auto request = tavo_webhooks::delivery_request(webhook, delivery, secret);
    if (!request) {
      state.SkipWithError("no request");
      return;
    }
    if (!tavo_webhooks::answer_outcome(client->send_and_wait(std::move(*request)))) {
      state.SkipWithError("the delivery failed");
      return;
    }
    const double mine = std::chrono::duration<double>(Clock::now() - began).count();
    began = Clock::now();
    if (!bare_post(recorder, *webhook.url, sample)) {
      state.SkipWithError("the bare POST failed");
      return;
    }
    floor.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    ours.push_back(mine);
    state.SetIterationTime(mine);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double mine = median(ours);
  const double base = median(floor);
  state.counters["median_ms"] = mine * 1e3;
  state.counters["floor_median_ms"] = base * 1e3;
  if (base > 0) state.counters["x_floor"] = mine / base;
  tavo_testing::bench_summary::add_row("one webhook delivery to a loopback receiver", tavo_testing::bench_summary::milliseconds(mine),
                                       tavo_testing::bench_summary::milliseconds(base), base > 0 ? mine / base : 0, "ratio <= 1.5");
}
BENCHMARK(BM_DeliveryVsBareCurlPost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
