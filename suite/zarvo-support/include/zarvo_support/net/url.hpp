#pragma once
// URLs as libcurl's URL parser reads them, and the test that a URL names a public HTTPS
// destination. The parsed handle is what a request is sent to: the user's text is never
// handed to a connection, so the host judged here is the host curl connects to. Any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

struct Curl_URL;

namespace zarvo_support::net {

class ParsedUrl {
 public:
  // An absolute URL of any scheme; the parser's own text for what it refuses.
  static tavo_core::Result<ParsedUrl, std::string> parse(std::string_view text);
  // A redirect's Location, resolved against this URL.
  tavo_core::Result<ParsedUrl, std::string> join(std::string_view location) const;

  ParsedUrl(const ParsedUrl& other);
  ParsedUrl& operator=(const ParsedUrl& other);
  ParsedUrl(ParsedUrl&&) noexcept = default;
  ParsedUrl& operator=(ParsedUrl&&) noexcept = default;
  ~ParsedUrl();

  const std::string& scheme() const { return scheme_; }  // lower case
  const std::optional<std::string>& user() const { return user_; }
  bool has_password() const { return has_password_; }
  // A domain name as written (percent escapes decoded), an IPv4 address in dotted form, or an
  // IPv6 address in brackets; empty when there is none.
  const std::string& host() const { return host_; }
  // The host as a connection needs it: an IPv6 address without brackets.
  std::string connect_host() const;
  std::uint16_t port() const { return port_; }  // the scheme's default when none is written
  const std::string& text() const { return text_; }  // the parser's normal form
  Curl_URL* handle() const { return handle_.get(); }

 private:
  struct Free {
    void operator()(Curl_URL* url) const;
  };
  explicit ParsedUrl(std::unique_ptr<Curl_URL, Free> handle) : handle_(std::move(handle)) {}
  tavo_core::Result<void, std::string> read_parts();

  std::unique_ptr<Curl_URL, Free> handle_;
  std::string scheme_;
  std::optional<std::string> user_;
  bool has_password_ = false;
  std::string host_;
  std::uint16_t port_ = 0;
  std::string text_;
};

// https (any letter case), no user name, no password, and a host that is a public address, or a
// domain that, with its trailing dots removed and in lower case, is not empty, "localhost", nor
// ends in ".localhost". A domain that is an address once its trailing dots are gone is judged
// as that address. Domains are not resolved here; the resolver judges their addresses.
bool is_public_https_url(const ParsedUrl& url);

}  // namespace zarvo_support::net
