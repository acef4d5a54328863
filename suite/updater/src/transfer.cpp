#include "transfer.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <charconv>
#include <memory>

namespace norr_plugin_updater::transfer {

namespace {

constexpr char kUserAgent[] = "norr-plugin-updater/2.13.2";

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Progress {
  CURL* easy = nullptr;
  const ChunkSink* sink = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  Response response;
  std::optional<std::string> content_length_header;
};

bool status_is_success(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status < 300;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  const std::string_view line(data, size * count);
  // A new status line starts the headers of another answer (after a redirect or a 100).
  if (line.starts_with("HTTP/")) progress.content_length_header.reset();
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "content-length") progress.content_length_header = std::string(trim_blanks(line.substr(colon + 1)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  const std::string_view chunk(data, size * count);
  if (!status_is_success(progress.easy)) return chunk.size();
  if (progress.sink != nullptr) {
    const auto length = progress.content_length_header ? parse_content_length(*progress.content_length_header) : std::nullopt;
    (*progress.sink)(chunk, length);
  } else {
    progress.response.body.append(chunk);
  }
  return chunk.size();
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<Progress*>(user);
  return progress.cancelled != nullptr && progress.cancelled->load() ? 1 : 0;
}

}  // namespace

Settings client_settings(const Config& config, std::optional<std::chrono::milliseconds> timeout,
                         const std::optional<zarvo_support::net::ParsedUrl>& proxy, bool no_proxy,
                         const std::optional<std::filesystem::path>& ca_file) {
  Settings settings;
  settings.accept_invalid_certs = config.dangerous_accept_invalid_certs;
  settings.accept_invalid_hostnames = config.dangerous_accept_invalid_hostnames;
  settings.allow_plain_http = config.dangerous_insecure_transport_protocol;
  settings.timeout = timeout;
  settings.proxy = proxy;
  settings.no_proxy = no_proxy;
  settings.ca_file = ca_file;
  return settings;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

tavo_core::Result<Response, std::string> get(const zarvo_support::net::ParsedUrl& url, const std::vector<Header>& headers,
                                             const Settings& settings, const std::atomic<bool>* cancelled,
                                             const ChunkSink* sink) {
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return tavo_core::err(std::string("the HTTP client could not be made"));
  // The parsed handle is what is fetched, so the URL is not read a second time.
  std::unique_ptr<CURLU, UrlFree> handle(curl_url_dup(url.handle()));
  std::unique_ptr<curl_slist, ListFree> list;
  for (const auto& header : headers) {
    const auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    curl_slist* appended = curl_slist_append(list.get(), line.c_str());
    if (appended == nullptr) return tavo_core::err(std::string("out of memory"));
    list.release();
    list.reset(appended);
  }
  Progress progress;
  progress.easy = easy.get();
  progress.sink = sink;
  progress.cancelled = cancelled;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* const e = easy.get();
  curl_easy_setopt(e, CURLOPT_CURLU, handle.get());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, settings.allow_plain_http ? "http,https" : "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, settings.allow_plain_http ? "http,https" : "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, settings.accept_invalid_certs ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, settings.accept_invalid_hostnames ? 0L : 2L);
  if (settings.ca_file) curl_easy_setopt(e, CURLOPT_CAINFO, settings.ca_file->c_str());
  if (settings.timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout->count()));
  if (settings.no_proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  } else if (settings.proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, settings.proxy->text().c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &progress);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
  const CURLcode code = curl_easy_perform(e);
  if (code != CURLE_OK) {
    if (code == CURLE_ABORTED_BY_CALLBACK) return tavo_core::err(std::string("the transfer was cancelled"));
    return tavo_core::err(std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  }
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &progress.response.status);
  if (progress.content_length_header) progress.response.content_length = parse_content_length(*progress.content_length_header);
  return std::move(progress.response);
}

}  // namespace norr_plugin_updater::transfer
