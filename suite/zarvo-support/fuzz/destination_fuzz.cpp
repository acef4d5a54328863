// libFuzzer target over the texts that name an outgoing destination: a URL and a redirect's
// Location (split at the first line feed), the test destinations and a media name (split at
// "/"). Whatever the URL check passes is https without user information (an empty user part,
// "https://@host", is none) and with a host that is not localhost; a media name that passes
// holds no "/" and no leading dot.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zarvo_support/net/resolver.hpp"
#include "zarvo_support/net/url.hpp"
#include "zarvo_support/whats_new.hpp"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void check_public(const zarvo_support::net::ParsedUrl& url) {
  if (!zarvo_support::net::is_public_https_url(url)) return;
  if (url.scheme() != "https" || (url.user() && !url.user()->empty()) || url.has_password() || url.host().empty())
    __builtin_trap();
  std::string host = url.host();
  while (!host.empty() && host.back() == '.') host.pop_back();
  for (auto& c : host) c = lower(c);
  if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto line = bytes.find('\n');
  const auto first = bytes.substr(0, line);
  const auto rest = line == std::string_view::npos ? std::string_view() : bytes.substr(line + 1);

  if (auto url = zarvo_support::net::ParsedUrl::parse(first)) {
    check_public(*url);
    if (auto next = url->join(rest)) check_public(*next);
  }
  (void)zarvo_support::net::parse_test_destinations(bytes);

  const auto slash = bytes.find('/');
  const auto second = slash == std::string_view::npos ? std::string_view::npos : bytes.find('/', slash + 1);
  if (second != std::string_view::npos) {
    const auto app = bytes.substr(0, slash);
    const auto version = bytes.substr(slash + 1, second - slash - 1);
    const auto file = bytes.substr(second + 1);
    if (zarvo_support::whats_new::valid_media_name(app, version, file)) {
      for (const auto part : {app, version, file})
        if (part.empty() || part.front() == '.' || part.find('/') != std::string_view::npos) __builtin_trap();
      if (version.find("..") != std::string_view::npos) __builtin_trap();
    }
  }
  return 0;
}
