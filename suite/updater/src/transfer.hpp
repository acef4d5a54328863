#pragma once
// One HTTPS GET of the updater on a libcurl handle of its own, blocking the calling thread: the
// client settings of the configuration (certificate and host-name checks, a total time limit,
// an explicit proxy or none), a flag that cancels the transfer in flight, and the body handed
// to a sink chunk by chunk once a successful status has arrived. Any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norr_plugin_updater/config.hpp"
#include "norr_plugin_updater/headers.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_support/net/url.hpp"

namespace norr_plugin_updater::transfer {

struct Settings {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  bool allow_plain_http = false;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<zarvo_support::net::ParsedUrl> proxy;
  bool no_proxy = false;
  std::optional<std::filesystem::path> ca_file;
};

struct Response {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // only a Content-Length of digits (an optional "+")
  std::string body;                             // empty when a sink took the chunks
};

// The client settings of the configuration with a request's own limit and proxy.
Settings client_settings(const Config& config, std::optional<std::chrono::milliseconds> timeout,
                         const std::optional<zarvo_support::net::ParsedUrl>& proxy, bool no_proxy,
                         const std::optional<std::filesystem::path>& ca_file);

// Called for each chunk of a 2xx body as it arrives.
using ChunkSink = std::function<void(std::string_view chunk, std::optional<std::uint64_t> content_length)>;

// The failure is the HTTP client's text. Without a sink a 2xx body is kept in the response;
// the body of any other status is not read.
tavo_core::Result<Response, std::string> get(const zarvo_support::net::ParsedUrl& url, const std::vector<Header>& headers,
                                             const Settings& settings, const std::atomic<bool>* cancelled,
                                             const ChunkSink* sink = nullptr);

// "+42" and "42" read; anything else (empty, "12a", "-5", beyond 64 bits) does not.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace norr_plugin_updater::transfer
