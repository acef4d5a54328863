#pragma once
// Turns the host name of an outgoing request into the addresses it may connect to: all of them
// public, or the name is refused as a whole. Stateless; several lookups may run at once on any
// threads. resolve blocks on the system's lookup: call it on the blocking pool.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_support/net/addresses.hpp"

namespace zarvo_support::net {

inline constexpr char kNotPublic[] = "webhook destination is not public";

// Test destinations: names answered without the system, and loopback addresses counted as
// public. Only tests and an automation build's test run set them; no setting reaches them.
struct TestDestinations {
  // The addresses of a name it knows; nothing: the system's lookup answers.
  std::function<std::optional<std::vector<IpAddress>>(std::string_view name)> lookup;
  std::set<IpAddress> allowed;
};

// "name=address,address;name=address": each name answered with its addresses, each address
// allowed unless written "~address" (answered, still judged as usual). Nothing for a text that
// is not of this form.
std::optional<TestDestinations> parse_test_destinations(std::string_view text);

struct ResolveError {
  enum class Kind { not_public, lookup };
  Kind kind = Kind::not_public;
  std::string text;  // kNotPublic, or the lookup's own text
};

class PublicResolver {
 public:
  PublicResolver() = default;
  explicit PublicResolver(std::shared_ptr<const TestDestinations> test) : test_(std::move(test)) {}

  // Every address of the name in the system's order, once each; refused when any is not allowed
  // or there is none. A host written as an address is that address, public or refused (the
  // test destinations' allowed addresses count for names only).
  tavo_core::Result<std::vector<IpAddress>, ResolveError> resolve(std::string_view host) const;
  // Public, or one of the test destinations' allowed addresses.
  bool allows(const IpAddress& address) const;

 private:
  std::shared_ptr<const TestDestinations> test_;
};

}  // namespace zarvo_support::net
