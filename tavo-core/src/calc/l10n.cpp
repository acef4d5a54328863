#include "tavo_core/calc/l10n.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

namespace tavo_core::calc::l10n {
namespace {

// Tested in this order, so "%lld" is not read as "%l" followed by "ld".
constexpr std::array<std::string_view, 7> kConversions = {"@", "lld", "ld", "d", "u", "llu", "lu"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the report texts' conversion at the start of `rest`: "l"s, then one letter.
std::optional<std::size_t> report_conversion_length(std::string_view rest) {
  const std::size_t letter = rest.find_first_not_of('l');
  if (letter == std::string_view::npos) return std::nullopt;
  if (std::string_view("@dfis").find(rest[letter]) == std::string_view::npos) return std::nullopt;
  return letter + 1;
}

// The length of the conversion at the start of `rest`, or nothing.
std::optional<std::size_t> conversion_length(std::string_view rest, PlaceholderRules rules) {
  if (rules.report_conversions) return report_conversion_length(rest);
  for (std::string_view conv : kConversions) {
    if (rest.substr(0, conv.size()) == conv) return conv.size();
  }
  if (rules.fill_percent_i && !rest.empty() && rest.front() == 'i') return 1;
  return std::nullopt;
}

// Which argument a placeholder takes, and whether it moves the sequential counter on.
struct Slot {
  std::size_t index = 0;
  bool advances = true;
};

// The slot of a placeholder written with position `n` (nothing: too large to read).
Slot positional_slot(std::optional<std::size_t> n, std::size_t next, PlaceholderRules rules) {
  constexpr std::size_t kNoArgument = std::numeric_limits<std::size_t>::max();
  if (n && *n >= 1) return {*n - 1, false};
  if (rules.report_conversions) return {n ? next : kNoArgument, false};
  if (n && rules.zero_position_is_first) return {0, false};
  return {next, true};
}

// The digits as a number, or nothing when it does not fit.
std::optional<std::size_t> read_number(std::string_view digits) {
  std::size_t n = 0;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  for (char c : digits) {
    auto d = static_cast<std::size_t>(c - '0');
    if (n > (kMax - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

std::string format_placeholders(std::string_view tpl, const std::vector<std::string>& args) {
  return format_placeholders(tpl, args, PlaceholderRules{});
}

std::string format_placeholders(std::string_view tpl, const std::vector<std::string>& args, PlaceholderRules rules) {
  std::string out;
  out.reserve(tpl.size() + 16);
  std::size_t next = 0;  // the sequential argument counter
  std::size_t i = 0;
  while (i < tpl.size()) {
    char c = tpl[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 == tpl.size()) {
      out.push_back('%');
      break;
    }
    if (tpl[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }

    std::size_t j = i + 1;
    Slot slot{next, true};
    std::size_t digits_end = j;
    while (digits_end < tpl.size() && is_digit(tpl[digits_end])) ++digits_end;
    if (digits_end > j && digits_end < tpl.size() && tpl[digits_end] == '$') {
      slot = positional_slot(read_number(tpl.substr(j, digits_end - j)), next, rules);
      j = digits_end + 1;
    }

    auto conv = j < tpl.size() ? conversion_length(tpl.substr(j), rules) : std::nullopt;
    if (!conv) {
      out.push_back('%');
      ++i;
      continue;
    }

    if (slot.index < args.size()) out += args[slot.index];
    if (slot.advances) ++next;
    i = j + *conv;
  }
  return out;
}

}  // namespace tavo_core::calc::l10n
