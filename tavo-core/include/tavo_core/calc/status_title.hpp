#pragma once
// The status of the running timers as the tray and the windows show it: icon state,
// tooltip, tray label, window title and colour dots. Pure: the caller passes the clock
// value and the catalogue lookup bound to the interface language.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/calc/translation.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_core::calc::status_title {

// What the text beside the tray icon shows; stored in the settings as "taskAndTime",
// "timeOnly" and "off".
enum class TrayLabelMode : std::uint8_t { task_and_time = 0, time_only = 1, off = 2 };

enum class IconState : std::uint8_t { idle = 0, running = 1, multi = 2 };

// "idle", "running" or "multi".
std::string_view icon_state_text(IconState state);

struct StatusItem {
  IconState icon_state = IconState::idle;  // "iconState"
  std::string title;                       // "title"
  std::string tooltip;                     // "tooltip": at most 127 UTF-16 code units
  std::string label;                       // "label": beside the tray icon
  std::string window_title;                // "windowTitle"
  std::vector<std::string> dot_colors;     // "dotColors": one per timer, at most four
  friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

void to_json(nlohmann::ordered_json& out, IconState state);
void to_json(nlohmann::ordered_json& out, const StatusItem& item);

// What the status reads of one running timer.
struct StatusTimer {
  std::optional<std::string> description;
  std::optional<std::string> project_name;
  std::optional<std::string> color;  // a colour text such as "#3366cc"
  Instant start;
};

using tavo_core::calc::Translate;

inline constexpr std::string_view kProductName = "Tavo";
inline constexpr std::size_t kTooltipUnits = 127;
inline constexpr std::size_t kTrayLabelTaskChars = 24;
inline constexpr std::size_t kMaxDots = 4;
// Red E9, green B9, blue 49, alpha FF.
inline constexpr std::uint32_t kDefaultColor = 0xFF49B9E9;

// The status of the timers at `now`; `today_minutes` only feeds the idle tooltip.
StatusItem compose_status(const std::vector<StatusTimer>& timers, std::int64_t today_minutes, Instant now,
                          TrayLabelMode tray_label, const Translate& translate);

// The timer's trimmed description, else its project name, else the unknown-project text.
std::string unknown_project_label(const StatusTimer& timer, const Translate& translate);

// Empty without timers; "label - HH:MM" for one; the time since the earliest start for more.
std::string status_title_text(const std::vector<StatusTimer>& timers, Instant now, const Translate& translate);

// At most `n` characters, ending in "…" when shortened.
std::string truncate_chars(std::string_view text, std::size_t n);

// At most `n` UTF-16 code units, ending in "…" when shortened (empty for n = 0).
std::string truncate_utf16(std::string_view text, std::size_t n);

// "#rgb", "#rrggbb" or "#aarrggbb" (surrounding non-alphanumerics ignored) as a packed
// colour: red in the lowest byte, then green, blue, and alpha in the highest.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);

// "#RRGGBB", followed by "AA" when the colour is not opaque.
std::string color_text(std::uint32_t packed);

// The elapsed time from `start` to `now` as "HH:MM" (hours may have more digits); 0 when
// `start` lies after `now`.
std::string elapsed_text(Instant start, Instant now);

}  // namespace tavo_core::calc::status_title
