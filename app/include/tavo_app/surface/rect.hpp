#pragma once
// A rectangle on the screen, in physical pixels unless its user says otherwise: the one record
// that the panel's anchors and placement, the mini timer and the nudge window share.

namespace tavo_app::surface {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tavo_app::surface
