#pragma once
// Outgoing HTTP(S) requests on libcurl: one multi handle on a thread of the client's own, so a
// request in flight holds no pool thread. With a resolver, each hop of a request resolves its
// host once (on the blocking pool the caller gives), every address is judged, and the
// connection is pinned to those addresses: curl is told them and any other address it tries is
// refused, so a name answered differently later reaches nothing unchecked. No connection is
// reused, no proxy is used when asked, and redirects are followed by the client itself, each
// through the redirect policy. The request's URL is the parsed handle, never re-read text.
//
// Threads: send may be called from any thread. Its done callback runs on the client's thread,
// on the blocking pool or on the calling thread, exactly once, and must not block. send_and_wait
// blocks the caller until the answer; never call it from a done callback. Destroying the client
// ends every request still open with the failure `stopped` and joins its thread; the last
// reference may be dropped anywhere, a done callback on the client's thread included, where the
// thread ends by itself instead.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_support/net/redirects.hpp"
#include "zarvo_support/net/resolver.hpp"
#include "zarvo_support/net/url.hpp"

namespace zarvo_support::net {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  ParsedUrl url;
  std::string method = "POST";  // "POST" or "GET"
  std::vector<HttpHeader> headers;
  std::string body;
  std::optional<std::chrono::milliseconds> timeout;  // over all hops; the client's when unset
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final answer, names as sent
  std::string body;                 // at most the client's body limit
  std::string url;                  // of the final hop
};

struct HttpFailure {
  enum class Kind {
    timeout,        // no answer in time
    connect,        // no connection: refused, unreachable, or a destination that is not allowed
    redirect,       // the redirect policy failed the chain
    refused,        // the URL's scheme is not one the client sends to; nothing was sent
    too_large,      // the answer's body is over the limit (told by its length or as it came)
    body,           // the answer's body broke off after its headers
    stopped,        // the client ended first
    other,
  };
  Kind kind = Kind::other;
  std::string text;   // the client's description, without the URL
  std::string cause;  // for connect and redirect: the refusal's own text when there is one
};

using HttpResult = tavo_core::Result<HttpResponse, HttpFailure>;

class HttpClient;

// Runs a blocking job (a name lookup) off the client's thread; the job may outlive the call.
using BlockingRunner = std::function<void(std::function<void()> job)>;

struct ClientBuilder {
  bool https_only = false;
  bool no_proxy = false;  // otherwise curl's proxy environment applies
  std::optional<PublicResolver> resolver;  // unset: curl resolves, any address
  std::function<RedirectDecision(const RedirectAttempt&)> redirect_policy;  // unset: no redirect is followed
  std::optional<std::chrono::milliseconds> timeout;
  std::string user_agent;
  std::vector<HttpHeader> default_headers;
  std::optional<std::filesystem::path> ca_file;  // trusted instead of the system's store
  std::size_t body_limit = 0;                    // 0: the transfer ends once the headers are in
  BlockingRunner blocking;                       // needed with a resolver
  std::string thread_name = "tavo-http";

  tavo_core::Result<std::shared_ptr<HttpClient>, std::string> build() const;
};

// HTTPS only, no proxy, names through a PublicResolver (with the test destinations given) and
// redirects through public_redirect_policy. No time-out, user agent or header yet.
ClientBuilder public_client_builder(std::shared_ptr<const TestDestinations> test_destinations = nullptr);

class HttpClient {
 public:
  using Done = std::function<void(HttpResult)>;
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void send(HttpRequest request, Done done);
  HttpResult send_and_wait(HttpRequest request);

  struct Core;

 private:
  friend struct ClientBuilder;
  explicit HttpClient(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace zarvo_support::net
