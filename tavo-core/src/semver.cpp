#include "tavo_core/semver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace tavo_core {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> version_number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_identifiers(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// Identifiers are non-empty and of [0-9A-Za-z-]; numeric pre-release ones have no leading zero.
bool valid_identifiers(std::string_view text, bool pre_release) {
  for (const auto part : split_identifiers(text)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char)) return false;
    if (pre_release && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
  }
  return true;
}

// Digits compare as numbers of any length: fewer significant digits first, then by bytes, then
// (for build metadata, which allows leading zeros) the raw text.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto significant = [](std::string_view t) {
    const auto first = t.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : t.substr(first);
  };
  const auto sa = significant(a);
  const auto sb = significant(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (const auto order = sa.compare(sb) <=> 0; order != 0) return order;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const auto left = split_identifiers(a);
  const auto right = split_identifiers(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const bool ln = all_digits(left[i]);
    const bool rn = all_digits(right[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (ln && rn) {
      order = compare_numeric(left[i], right[i]);
    } else if (ln != rn) {
      order = ln ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = left[i].compare(right[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  return left.size() <=> right.size();
}

}  // namespace

Result<SemVer, std::string> SemVer::parse(std::string_view text) {
  const auto fail = [&] { return err(fmt::format("invalid version: {}", text)); };
  SemVer v;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return fail();
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return fail();
    core = core.substr(0, dash);
  }
  const auto numbers = split_identifiers(core);
  if (numbers.size() != 3) return fail();
  const auto major = version_number(numbers[0]);
  const auto minor = version_number(numbers[1]);
  const auto patch = version_number(numbers[2]);
  if (!major || !minor || !patch) return fail();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major <=> b.major;
  if (a.minor != b.minor) return a.minor <=> b.minor;
  if (a.patch != b.patch) return a.patch <=> b.patch;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (!a.pre.empty()) {
    if (const auto order = compare_identifiers(a.pre, b.pre); order != 0) return order;
  }
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.build.empty()) return std::strong_ordering::equal;
  return compare_identifiers(a.build, b.build);
}

}  // namespace tavo_core
