#pragma once
// Semantic versions by Semantic Versioning 2.0.0: their strict text form and their order, with
// build metadata as the last tie-break. Pure; any thread.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"

namespace tavo_core {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers, empty when there is none
  std::string build;  // dot-separated identifiers, empty when there is none

  // major.minor.patch without leading zeros, then optionally "-" and the pre-release, then
  // optionally "+" and the build metadata; nothing before or after.
  static Result<SemVer, std::string> parse(std::string_view text);
  std::string text() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// The precedence of SemVer 2.0.0 (a release above its pre-releases; numeric identifiers as
// numbers and below alphanumeric ones; more identifiers above fewer), then the build metadata
// compared the same way, so only equal texts compare equal.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace tavo_core
