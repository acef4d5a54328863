#include "zarvo_support/net/url.hpp"

#include <curl/curl.h>

#include <charconv>

#include "zarvo_support/net/addresses.hpp"

namespace zarvo_support::net {
namespace {

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// The part's text; nothing when the URL has none of it.
std::optional<std::string> part(Curl_URL* url, CURLUPart which, unsigned flags = 0) {
  CurlText out;
  if (curl_url_get(url, which, &out.text, flags) != CURLUE_OK || out.text == nullptr) return std::nullopt;
  return std::string(out.text);
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Schemes curl does not speak still parse, so that such a URL is told apart from one that is no URL.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

}  // namespace

void ParsedUrl::Free::operator()(Curl_URL* url) const { curl_url_cleanup(url); }

tavo_core::Result<ParsedUrl, std::string> ParsedUrl::parse(std::string_view text) {
  std::unique_ptr<Curl_URL, Free> handle(curl_url());
  if (!handle) return tavo_core::err(std::string("out of memory"));
  // The parser reads up to a NUL: what follows one would go unjudged.
  if (text.find('\0') != std::string_view::npos) return tavo_core::err(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  const std::string nul_ended(text);
  if (auto set = curl_url_set(handle.get(), CURLUPART_URL, nul_ended.c_str(), kParseFlags); set != CURLUE_OK)
    return tavo_core::err(std::string(curl_url_strerror(set)));
  ParsedUrl url(std::move(handle));
  TAVO_TRY(url.read_parts());
  return url;
}

tavo_core::Result<ParsedUrl, std::string> ParsedUrl::join(std::string_view location) const {
  ParsedUrl next(*this);
  if (location.find('\0') != std::string_view::npos)
    return tavo_core::err(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  const std::string nul_ended(location);
  // Set on a copy of this URL, a relative location is resolved against it.
  if (auto set = curl_url_set(next.handle(), CURLUPART_URL, nul_ended.c_str(), kParseFlags); set != CURLUE_OK)
    return tavo_core::err(std::string(curl_url_strerror(set)));
  TAVO_TRY(next.read_parts());
  return next;
}

ParsedUrl::ParsedUrl(const ParsedUrl& other)
    : handle_(curl_url_dup(other.handle())),
      scheme_(other.scheme_),
      user_(other.user_),
      has_password_(other.has_password_),
      host_(other.host_),
      port_(other.port_),
      text_(other.text_) {}

ParsedUrl& ParsedUrl::operator=(const ParsedUrl& other) {
  if (this != &other) *this = ParsedUrl(other);
  return *this;
}

ParsedUrl::~ParsedUrl() = default;

tavo_core::Result<void, std::string> ParsedUrl::read_parts() {
  if (!handle_) return tavo_core::err(std::string("out of memory"));
  scheme_ = ascii_lower(part(handle(), CURLUPART_SCHEME).value_or(""));
  user_ = part(handle(), CURLUPART_USER);
  has_password_ = part(handle(), CURLUPART_PASSWORD).has_value();
  host_ = part(handle(), CURLUPART_HOST).value_or("");
  text_ = part(handle(), CURLUPART_URL).value_or("");
  port_ = 0;
  if (auto port = part(handle(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec == std::errc() && end == port->data() + port->size() && value <= 65535) port_ = static_cast<std::uint16_t>(value);
  }
  return tavo_core::ok;
}

std::string ParsedUrl::connect_host() const {
  if (host_.size() >= 2 && host_.front() == '[' && host_.back() == ']') return host_.substr(1, host_.size() - 2);
  return host_;
}

bool is_public_https_url(const ParsedUrl& url) {
  if (url.scheme() != "https") return false;
  if (url.user() && !url.user()->empty()) return false;
  if (url.has_password()) return false;
  std::string host = url.connect_host();
  if (host.empty()) return false;
  if (auto address = IpAddress::parse(host)) return is_public_ip(*address);
  while (!host.empty() && host.back() == '.') host.pop_back();
  host = ascii_lower(std::move(host));
  if (host.empty() || host == "localhost" || host.ends_with(".localhost")) return false;
  // "127.0.0.1." names the address as surely as "127.0.0.1" does.
  if (auto address = IpAddress::parse(host)) return is_public_ip(*address);
  return true;
}

}  // namespace zarvo_support::net
