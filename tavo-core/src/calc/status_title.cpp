#include "tavo_core/calc/status_title.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/enum_count.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_core::calc::status_title {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

std::string filled(const Translate& translate, std::string_view key, const std::vector<std::string>& args) {
  return l10n::format_placeholders(translate(key), args);
}

// Whole seconds from `start` to `now`, 0 when negative.
std::int64_t elapsed_seconds(Instant start, Instant now) {
  std::int64_t s = now.unix_seconds() - start.unix_seconds();
  if (now.nanos() < start.nanos()) --s;
  return std::max<std::int64_t>(s, 0);
}

std::string today_text(std::int64_t minutes) {
  minutes = std::max<std::int64_t>(minutes, 0);
  return fmt::format("{}:{:02}", minutes / 60, minutes % 60);
}

std::string timer_color_text(const StatusTimer& timer) {
  std::optional<std::uint32_t> packed;
  if (timer.color) packed = parse_hex_color(*timer.color);
  return color_text(packed.value_or(kDefaultColor));
}

bool is_alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The text without characters that are neither letters nor digits at either end.
std::string_view trim_non_alphanumeric(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto size = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < size) {
    std::int32_t i = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, i, size, c);
    if (is_alphanumeric(c)) break;
    begin = i;
  }
  std::int32_t end = size;
  while (end > begin) {
    std::int32_t i = end;
    UChar32 c = 0;
    U8_PREV(bytes, begin, i, c);
    if (is_alphanumeric(c)) break;
    end = i;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

}  // namespace

std::string_view icon_state_text(IconState state) {
  static constexpr std::array<std::string_view, 3> kTexts = {"idle", "running", "multi"};
  static_assert(one_entry_per_value<IconState>(kTexts));
  return kTexts[static_cast<std::size_t>(state)];
}

void to_json(nlohmann::ordered_json& out, IconState state) { out = icon_state_text(state); }

void to_json(nlohmann::ordered_json& out, const StatusItem& item) {
  out = nlohmann::ordered_json::object();
  out["iconState"] = item.icon_state;
  out["title"] = item.title;
  out["tooltip"] = item.tooltip;
  out["label"] = item.label;
  out["windowTitle"] = item.window_title;
  out["dotColors"] = item.dot_colors;
}

std::string elapsed_text(Instant start, Instant now) {
  std::int64_t s = elapsed_seconds(start, now);
  return fmt::format("{:02}:{:02}", s / 3600, s % 3600 / 60);
}

std::string unknown_project_label(const StatusTimer& timer, const Translate& translate) {
  if (timer.description) {
    std::string_view trimmed = unicode::trim(*timer.description);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (timer.project_name) return *timer.project_name;
  return fixed_text(translate, "menubar.project.unknown");
}

namespace {

Instant earliest_start(const std::vector<StatusTimer>& timers) {
  return std::min_element(timers.begin(), timers.end(),
                          [](const StatusTimer& a, const StatusTimer& b) { return a.start < b.start; })
      ->start;
}

}  // namespace

std::string status_title_text(const std::vector<StatusTimer>& timers, Instant now, const Translate& translate) {
  if (timers.empty()) return {};
  if (timers.size() == 1) {
    return unknown_project_label(timers.front(), translate) + " - " + elapsed_text(timers.front().start, now);
  }
  return elapsed_text(earliest_start(timers), now);
}

StatusItem compose_status(const std::vector<StatusTimer>& timers, std::int64_t today_minutes, Instant now,
                          TrayLabelMode tray_label, const Translate& translate) {
  StatusItem item;
  if (timers.empty()) {
    item.icon_state = IconState::idle;
    item.tooltip = truncate_utf16(filled(translate, "status.tooltip.idle", {today_text(today_minutes)}), kTooltipUnits);
    item.window_title = std::string(kProductName);
    return item;
  }

  if (timers.size() == 1) {
    const StatusTimer& timer = timers.front();
    std::string label = unknown_project_label(timer, translate);
    std::string elapsed = elapsed_text(timer.start, now);

    // Room for the label once the rest of the tooltip is in place.
    std::size_t fixed = unicode::utf16_length(fmt::format("{} ·  - {}", kProductName, elapsed));
    std::size_t room = fixed >= kTooltipUnits ? 0 : kTooltipUnits - fixed;

    item.icon_state = IconState::running;
    item.tooltip = fmt::format("{} · {} - {}", kProductName, truncate_utf16(label, room), elapsed);
    switch (tray_label) {
      case TrayLabelMode::task_and_time:
        item.label = truncate_chars(label, kTrayLabelTaskChars) + " - " + elapsed;
        break;
      case TrayLabelMode::time_only:
        item.label = elapsed;
        break;
      case TrayLabelMode::off:
        break;
    }
    item.window_title = fmt::format("{} · {} · {}", kProductName, label, elapsed);
    item.title = label + " - " + elapsed;
    item.dot_colors = {timer_color_text(timer)};
    return item;
  }

  std::string since_earliest = elapsed_text(earliest_start(timers), now);
  std::string multi = filled(translate, "status.tooltip.multi", {std::to_string(timers.size()), since_earliest});
  item.icon_state = IconState::multi;
  item.tooltip = truncate_utf16(multi, kTooltipUnits);
  item.window_title = multi;
  if (tray_label != TrayLabelMode::off) item.label = since_earliest;
  item.title = since_earliest;
  for (std::size_t i = 0; i < timers.size() && i < kMaxDots; ++i) item.dot_colors.push_back(timer_color_text(timers[i]));
  return item;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  if (unicode::char_count(text) <= n) return std::string(text);
  std::string_view head = n == 0 ? std::string_view() : unicode::first_chars(text, n - 1);
  return std::string(unicode::trim_end(head)) + std::string(kEllipsis);
}

std::string truncate_utf16(std::string_view text, std::size_t n) {
  if (unicode::utf16_length(text) <= n) return std::string(text);
  if (n == 0) return {};
  std::string_view head = unicode::first_utf16_units(text, n - 1);
  return std::string(unicode::trim_end(head)) + std::string(kEllipsis);
}

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
  std::string_view digits = trim_non_alphanumeric(text);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return hex_value(c) >= 0; })) return std::nullopt;
  auto byte_at = [&](std::size_t i) { return static_cast<std::uint32_t>(hex_value(digits[i]) * 16 + hex_value(digits[i + 1])); };
  switch (digits.size()) {
    case 3: {
      auto doubled = [&](std::size_t i) { return static_cast<std::uint32_t>(hex_value(digits[i]) * 17); };
      return pack(doubled(0), doubled(1), doubled(2), 0xFF);
    }
    case 6:
      return pack(byte_at(0), byte_at(2), byte_at(4), 0xFF);
    case 8:
      return pack(byte_at(2), byte_at(4), byte_at(6), byte_at(0));
    default:
      return std::nullopt;
  }
}

std::string color_text(std::uint32_t packed) {
  std::uint32_t r = packed & 0xFF;
  std::uint32_t g = (packed >> 8) & 0xFF;
  std::uint32_t b = (packed >> 16) & 0xFF;
  std::uint32_t a = (packed >> 24) & 0xFF;
  if (a == 0xFF) return fmt::format("#{:02X}{:02X}{:02X}", r, g, b);
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", r, g, b, a);
}

}  // namespace tavo_core::calc::status_title
