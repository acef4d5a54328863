#include "zarvo_support/net/client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "tavo_core/named_thread.hpp"

namespace zarvo_support::net {
namespace {

constexpr auto kDefaultTimeout = std::chrono::seconds(30);

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// The records of a request in flight, named outside the anonymous namespace for the client's core.
namespace client_state {

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

void append(Slist& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next != nullptr) {
    (void)list.release();
    list.reset(next);
  }
}

// One request across its hops.
struct Exchange {
  explicit Exchange(HttpRequest first) : request(std::move(first)) {}
  HttpRequest request;
  HttpClient::Done done;
  std::vector<std::string> requested;
  std::chrono::steady_clock::time_point deadline;
};

// One hop of an exchange as curl runs it.
struct Transfer {
  std::shared_ptr<Exchange> exchange;
  CURL* easy = nullptr;
  Slist headers;
  Slist resolve;
  std::set<IpAddress> pinned;  // empty: no resolver, any address
  bool pin = false;
  char error[CURL_ERROR_SIZE] = {};
  long status = 0;
  std::vector<HttpHeader> answer_headers;
  bool headers_done = false;
  bool too_large = false;
  bool refused_address = false;
  std::string body;
  std::size_t body_limit = 0;

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

}  // namespace client_state

namespace {

using client_state::append;
using client_state::Exchange;
using client_state::Transfer;

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer (100) or the next answer of the transfer.
    transfer->answer_headers.clear();
    transfer->status = 0;
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      const auto code = line.substr(space + 1);
      std::from_chars(code.data(), code.data() + code.size(), transfer->status);
    }
    return length;
  }
  if (trimmed(line).empty()) {
    if (transfer->status >= 200) {
      transfer->headers_done = true;
      // The answer's status and headers are all that is read: a receiver that keeps sending
      // cannot hold the request.
      if (transfer->body_limit == 0) return 0;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  HttpHeader header{std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))};
  if (transfer->body_limit > 0 && ascii_lower(header.name) == "content-length" && transfer->status >= 200 &&
      transfer->status < 300) {
    unsigned long long announced = 0;
    auto [end, ec] = std::from_chars(header.value.data(), header.value.data() + header.value.size(), announced);
    if (ec == std::errc() && announced > transfer->body_limit) {
      transfer->too_large = true;
      return 0;
    }
  }
  transfer->answer_headers.push_back(std::move(header));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer->body_limit == 0) return 0;
  if (transfer->body.size() + length > transfer->body_limit) {
    transfer->too_large = transfer->status >= 200 && transfer->status < 300;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

// Only the addresses the resolver judged: a name that curl would look up again, or an address
// it learnt elsewhere, is refused here before any socket exists.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->pin) {
    IpAddress seen;
    if (address->family == AF_INET) {
      std::memcpy(seen.bytes.data(), &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, 4);
    } else if (address->family == AF_INET6) {
      seen.family = IpAddress::Family::v6;
      std::memcpy(seen.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, 16);
    } else {
      transfer->refused_address = true;
      return CURL_SOCKET_BAD;
    }
    if (!transfer->pinned.contains(seen)) {
      transfer->refused_address = true;
      return CURL_SOCKET_BAD;
    }
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

HttpFailure failure(HttpFailure::Kind kind, std::string text, std::string cause = {}) {
  return HttpFailure{kind, std::move(text), std::move(cause)};
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::optional<std::string> header_value(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (ascii_lower(header.name) == name) return header.value;
  }
  return std::nullopt;
}

}  // namespace

using client_state::Exchange;
using client_state::Transfer;

struct HttpClient::Core : std::enable_shared_from_this<HttpClient::Core> {
  ClientBuilder settings;
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::deque<std::pair<std::shared_ptr<Exchange>, std::vector<IpAddress>>> incoming;  // under mutex
  bool stopping = false;                                                               // under mutex
  std::map<CURL*, std::unique_ptr<Transfer>> running;  // the client's thread only
  tavo_core::NamedThread thread;

  ~Core() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void wake() { curl_multi_wakeup(multi); }

  // Hands the hop to the client's thread; false once the client is stopping.
  bool hand_over(std::shared_ptr<Exchange> exchange, std::vector<IpAddress> addresses) {
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      incoming.emplace_back(std::move(exchange), std::move(addresses));
    }
    wake();
    return true;
  }

  static void finish(const std::shared_ptr<Exchange>& exchange, HttpResult result) {
    auto done = std::move(exchange->done);
    if (done) done(std::move(result));
  }

  // Resolves the hop's host (when the client judges addresses) and hands it over.
  void start_hop(std::shared_ptr<Exchange> exchange) {
    if (std::chrono::steady_clock::now() >= exchange->deadline) {
      finish(exchange, tavo_core::err(failure(HttpFailure::Kind::timeout, "operation timed out")));
      return;
    }
    if (!settings.resolver) {
      if (!hand_over(exchange, {})) finish(exchange, tavo_core::err(failure(HttpFailure::Kind::stopped, "client stopped")));
      return;
    }
    std::weak_ptr<Core> weak = weak_from_this();
    settings.blocking([weak, exchange, resolver = *settings.resolver] {
      auto addresses = resolver.resolve(exchange->request.url.connect_host());
      auto core = weak.lock();
      if (!core) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::stopped, "client stopped")));
        return;
      }
      if (!addresses) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::connect, "error trying to connect: " + addresses.error().text,
                                                addresses.error().text)));
        return;
      }
      if (!core->hand_over(exchange, std::move(*addresses)))
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::stopped, "client stopped")));
    });
  }

  // On the client's thread: the easy handle of one hop, added to the multi handle.
  void add_transfer(std::shared_ptr<Exchange> exchange, std::vector<IpAddress> addresses) {
    auto transfer = std::make_unique<Transfer>();
    transfer->exchange = exchange;
    transfer->body_limit = settings.body_limit;
    transfer->easy = curl_easy_init();
    if (transfer->easy == nullptr) {
      finish(exchange, tavo_core::err(failure(HttpFailure::Kind::other, "out of memory")));
      return;
    }
    CURL* easy = transfer->easy;
    const HttpRequest& request = exchange->request;
    curl_easy_setopt(easy, CURLOPT_CURLU, request.url.handle());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    if (settings.https_only) {
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    }
    if (settings.no_proxy) {
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
    if (settings.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file->c_str());
    if (!settings.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(exchange->deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left.count(), 1)));

    for (const auto& header : settings.default_headers) append(transfer->headers, header.name + ": " + header.value);
    for (const auto& header : request.headers) append(transfer->headers, header.name + ": " + header.value);
    append(transfer->headers, "Expect:");  // the body goes at once, without waiting for a 100
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    if (request.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    if (settings.resolver) {
      transfer->pin = true;
      transfer->pinned.insert(addresses.begin(), addresses.end());
      const std::string host = request.url.connect_host();
      if (!IpAddress::parse(host)) {
        std::string entry = host + ":" + std::to_string(request.url.port()) + ":";
        for (std::size_t i = 0; i < addresses.size(); ++i) {
          if (i > 0) entry += ',';
          entry += addresses[i].family == IpAddress::Family::v6 ? "[" + addresses[i].text() + "]" : addresses[i].text();
        }
        append(transfer->resolve, entry);
        curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer->resolve.get());
      }
    }
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      finish(exchange, tavo_core::err(failure(HttpFailure::Kind::other, "could not start the request")));
      return;
    }
    running.emplace(easy, std::move(transfer));
  }

  // On the client's thread: the outcome of a hop that curl has ended.
  void conclude(std::unique_ptr<Transfer> transfer, CURLcode code) {
    auto exchange = transfer->exchange;
    const bool answered = code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer->headers_done && !transfer->too_large);
    if (transfer->too_large) {
      finish(exchange, tavo_core::err(failure(HttpFailure::Kind::too_large, "the answer is larger than allowed")));
      return;
    }
    if (!answered) {
      const std::string detail = transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(code);
      if (code == CURLE_OPERATION_TIMEDOUT) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::timeout, "operation timed out")));
      } else if (transfer->refused_address) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::connect, "error trying to connect: " + std::string(kNotPublic),
                                                kNotPublic)));
      } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::connect, "error trying to connect: " + detail)));
      } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::refused, "URL scheme is not allowed")));
      } else if (transfer->headers_done) {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::body, "error reading the answer: " + detail)));
      } else {
        finish(exchange, tavo_core::err(failure(HttpFailure::Kind::other, "error sending request: " + detail)));
      }
      return;
    }
    HttpResponse response{transfer->status, std::move(transfer->answer_headers), std::move(transfer->body),
                          exchange->request.url.text()};
    const auto location = header_value(response.headers, "location");
    if (is_redirect(response.status) && location && settings.redirect_policy) {
      auto next = exchange->request.url.join(*location);
      if (next) {
        const auto decision = settings.redirect_policy(RedirectAttempt{response.status, &*next, exchange->requested});
        if (decision.kind == RedirectDecision::Kind::fail) {
          finish(exchange, tavo_core::err(failure(HttpFailure::Kind::redirect, "error following redirect: " + decision.error,
                                                  decision.error)));
          return;
        }
        if (decision.kind == RedirectDecision::Kind::follow) {
          // 307 and 308 repeat the request as it was; the others go on as a GET without body.
          if (response.status != 307 && response.status != 308) {
            exchange->request.method = "GET";
            exchange->request.body.clear();
          }
          exchange->requested.push_back(next->text());
          exchange->request.url = std::move(*next);
          start_hop(exchange);
          return;
        }
      }
    }
    finish(exchange, std::move(response));
  }

  void run() {
    for (;;) {
      std::deque<std::pair<std::shared_ptr<Exchange>, std::vector<IpAddress>>> taken;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        taken.swap(incoming);
      }
      for (auto& [exchange, addresses] : taken) add_transfer(std::move(exchange), std::move(addresses));
      int still = 0;
      curl_multi_perform(multi, &still);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi, easy);
        auto it = running.find(easy);
        if (it == running.end()) continue;
        auto transfer = std::move(it->second);
        running.erase(it);
        conclude(std::move(transfer), code);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Stopping: every open request ends now, with nothing more sent.
    for (auto& [easy, transfer] : running) {
      curl_multi_remove_handle(multi, easy);
      finish(transfer->exchange, tavo_core::err(failure(HttpFailure::Kind::stopped, "client stopped")));
    }
    running.clear();
    std::deque<std::pair<std::shared_ptr<Exchange>, std::vector<IpAddress>>> left;
    {
      std::lock_guard lock(mutex);
      left.swap(incoming);
    }
    for (auto& [exchange, addresses] : left) finish(exchange, tavo_core::err(failure(HttpFailure::Kind::stopped, "client stopped")));
  }
};

tavo_core::Result<std::shared_ptr<HttpClient>, std::string> ClientBuilder::build() const {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return tavo_core::err(std::string("the HTTP library could not start"));
  if (resolver && !blocking) return tavo_core::err(std::string("no blocking pool for name lookups"));
  auto core = std::make_shared<HttpClient::Core>();
  core->settings = *this;
  core->multi = curl_multi_init();
  if (core->multi == nullptr) return tavo_core::err(std::string("out of memory"));
  // The thread keeps the core while it runs, so that the last client may be dropped on this
  // thread (in a done callback): the thread then lets itself go and ends once its loop is out.
  auto started = tavo_core::NamedThread::start(thread_name, [core] { core->run(); });
  if (!started) return tavo_core::err(std::move(started).error());
  core->thread = std::move(*started);
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(core)));
}

ClientBuilder public_client_builder(std::shared_ptr<const TestDestinations> test_destinations) {
  ClientBuilder builder;
  builder.https_only = true;
  builder.no_proxy = true;
  builder.resolver = PublicResolver(std::move(test_destinations));
  builder.redirect_policy = &public_redirect_policy;
  builder.thread_name = "tavo-webhook-http";
  return builder;
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
  }
  core_->wake();
  core_->thread.join();
}

void HttpClient::send(HttpRequest request, Done done) {
  const auto timeout = request.timeout ? *request.timeout
                       : core_->settings.timeout ? *core_->settings.timeout
                                                 : std::chrono::milliseconds(kDefaultTimeout);
  auto exchange = std::make_shared<Exchange>(std::move(request));
  exchange->deadline = std::chrono::steady_clock::now() + timeout;
  exchange->requested.push_back(exchange->request.url.text());
  exchange->done = std::move(done);
  if (core_->settings.https_only && exchange->request.url.scheme() != "https") {
    Core::finish(exchange, tavo_core::err(failure(HttpFailure::Kind::refused, "URL scheme is not allowed")));
    return;
  }
  core_->start_hop(std::move(exchange));
}

HttpResult HttpClient::send_and_wait(HttpRequest request) {
  auto answer = std::make_shared<std::promise<HttpResult>>();
  auto future = answer->get_future();
  send(std::move(request), [answer](HttpResult result) { answer->set_value(std::move(result)); });
  return future.get();
}

}  // namespace zarvo_support::net
