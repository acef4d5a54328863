#pragma once
// Where the user last left the mini-timer window ("miniTimer" of state.json).

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/settings/enums.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {

using tavo_core::lenient::DecodeError;
using tavo_core::lenient::Tree;

// The screen corner the window is anchored to.
enum class PlacementCorner { top_left, top_right, bottom_left, bottom_right };

// The window's offsets from its corner, as the mini-timer window computes them. Equal
// placements have all five members equal (offsets compared exactly).
struct MiniPlacement {
  PlacementCorner corner = PlacementCorner::top_left;
  double dx = 0;
  double dy = 0;
  std::optional<std::string> monitor;  // the monitor's name
  bool taskbar = false;                // docked at the taskbar; written only when true

  // "corner", "dx" and "dy" are required.
  static tavo_core::Result<MiniPlacement, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const MiniPlacement&, const MiniPlacement&) = default;
};

struct MiniTimerRuntime {
  std::optional<MiniPlacement> placement;

  static tavo_core::Result<MiniTimerRuntime, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const MiniTimerRuntime&, const MiniTimerRuntime&) = default;
};

void to_json(nlohmann::ordered_json& out, const MiniPlacement& value);
void to_json(nlohmann::ordered_json& out, const MiniTimerRuntime& value);

}  // namespace tavo_app::state

namespace tavo_app {
template <>
struct EnumTexts<state::PlacementCorner> {
  static constexpr std::string_view name = "PlacementCorner";
  static constexpr std::array<std::string_view, 4> texts = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
};
}  // namespace tavo_app
