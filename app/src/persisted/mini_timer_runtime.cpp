#include "tavo_app/persisted/mini_timer_runtime.hpp"

#include "json/json_fields.hpp"

namespace tavo_app::state {

using namespace json_fields;

tavo_core::Result<MiniPlacement, DecodeError> MiniPlacement::decode_strict(const Tree& tree) {
  using R = MiniPlacement;
  static const std::array<Field<R>, 5> fields = {
      field("corner", &R::corner, settings::decode_enum<PlacementCorner>, /*required=*/true),
      field("dx", &R::dx, read_decimal, /*required=*/true),
      field("dy", &R::dy, read_decimal, /*required=*/true),
      field("monitor", &R::monitor, read_optional_text),
      field("taskbar", &R::taskbar, read_flag),
  };
  return decode_record<R>(tree, std::span<const Field<R>>(fields), "MiniPlacement");
}

tavo_core::Result<MiniTimerRuntime, DecodeError> MiniTimerRuntime::decode_strict(const Tree& tree) {
  using R = MiniTimerRuntime;
  static const std::array<Field<R>, 1> fields = {
      field("placement", &R::placement,
            [](const Tree& value) { return read_nullable(value, MiniPlacement::decode_strict); }),
  };
  return decode_record<R>(tree, std::span<const Field<R>>(fields), "MiniTimerRuntime");
}

void to_json(Json& out, const MiniPlacement& value) {
  out = Json::object();
  out["corner"] = std::string(settings::enum_text(value.corner));
  out["dx"] = value.dx;
  out["dy"] = value.dy;
  out["monitor"] = optional_text_json(value.monitor);
  if (value.taskbar) out["taskbar"] = true;
}

void to_json(Json& out, const MiniTimerRuntime& value) {
  out = Json::object();
  out["placement"] = value.placement ? Json(*value.placement) : Json(nullptr);
}

}  // namespace tavo_app::state
