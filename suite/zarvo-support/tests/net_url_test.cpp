#include "zarvo_support/net/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarvo_support/net/redirects.hpp"

namespace {

using zarvo_support::net::ParsedUrl;
using zarvo_support::net::RedirectAttempt;
using zarvo_support::net::RedirectDecision;

TEST(PublicHttpsUrl, JudgesSchemeCredentialsAndHost) {
  struct Case {
    const char* url;
    bool is_public;
  };
  const Case cases[] = {
      {"https://hooks.example.com/in", true},
      {"http://hooks.example.com/in", false},
      {"HTTPS://hooks.example.com/in", true},
      {"ftp://hooks.example.com/", false},
      {"https://user@hooks.example.com/", false},
      {"https://user:pass@hooks.example.com/", false},
      {"https://:pass@hooks.example.com/", false},
      {"https://hooks.example.com\\@evil.example/", false},
      {"https://localhost/", false},
      {"https://LOCALHOST./", false},
      {"https://api.localhost/", false},
      {"https://api.localhost./", false},
      {"https://localhost.example.com/", true},
      {"https://mylocalhost/", true},
      {"https://127.0.0.1/", false},
      {"https://127.0.0.1./", false},
      {"https://0x7f.1/", false},
      {"https://2130706433/", false},
      {"https://127.1/", false},
      {"https://10.1.2.3/", false},
      {"https://8.8.8.8/", true},
      {"https://[::1]/", false},
      {"https://[::ffff:127.0.0.1]/", false},
      {"https://[::ffff:8.8.8.8]/", true},
      {"https://[fe80::1%25eth0]/", false},
      {"https://[2606:4700::1111]:8443/x", true},
      {"https://./", false},
  };
  for (const auto& c : cases) {
    const auto url = ParsedUrl::parse(c.url);
    ASSERT_TRUE(url) << c.url << ": " << url.error();
    EXPECT_EQ(zarvo_support::net::is_public_https_url(*url), c.is_public) << c.url;
  }
}

TEST(PublicHttpsUrl, TextTheParserRefusesIsNoUrl) {
  for (const char* text : {"", "not a url", "https://a\\b.example/", "https://a\tb.example/", "https://h.example:99999/",
                           "/relative/only"}) {
    EXPECT_FALSE(ParsedUrl::parse(text)) << text;
  }
  EXPECT_FALSE(ParsedUrl::parse(std::string("https://a.example/\0x", 20))) << "a NUL inside";
}

TEST(PublicHttpsUrl, PartsAsAConnectionSeesThem) {
  const auto url = ParsedUrl::parse("HTTPS://Hooks.Example.com/a?b=1").value();
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.port(), 443);
  EXPECT_EQ(url.host(), "Hooks.Example.com");
  const auto v6 = ParsedUrl::parse("https://[2606:4700::1111]:8443/").value();
  EXPECT_EQ(v6.connect_host(), "2606:4700::1111");
  EXPECT_EQ(v6.port(), 8443);
  const auto joined = url.join("/next?c=2").value();
  EXPECT_EQ(joined.text(), "https://Hooks.Example.com/next?c=2");
  const auto copy = joined;
  EXPECT_EQ(copy.text(), joined.text());
}

TEST(RedirectPolicy, NineRedirectsAtMostAndOnlyToPublicHttps) {
  const auto public_url = ParsedUrl::parse("https://next.example.com/").value();
  const auto loopback = ParsedUrl::parse("https://127.0.0.1/").value();
  const auto plain = ParsedUrl::parse("http://next.example.com/").value();
  auto chain = [](std::size_t n) { return std::vector<std::string>(n, "https://a.example.com/"); };
  struct Case {
    const char* name;
    const ParsedUrl* next;
    std::size_t requested;
    RedirectDecision::Kind kind;
  };
  const Case cases[] = {
      {"the first redirect", &public_url, 1, RedirectDecision::Kind::follow},
      {"the 9th redirect", &public_url, 9, RedirectDecision::Kind::follow},
      {"the 10th redirect", &public_url, 10, RedirectDecision::Kind::fail},
      {"the 10th towards loopback", &loopback, 10, RedirectDecision::Kind::fail},
      {"towards loopback", &loopback, 1, RedirectDecision::Kind::stop},
      {"towards http", &plain, 1, RedirectDecision::Kind::stop},
  };
  for (const auto& c : cases) {
    const auto decision = zarvo_support::net::public_redirect_policy(RedirectAttempt{302, c.next, chain(c.requested)});
    EXPECT_EQ(decision.kind, c.kind) << c.name;
    EXPECT_EQ(decision.error, c.kind == RedirectDecision::Kind::fail ? "too many redirects" : "") << c.name;
  }
}

}  // namespace
