#include "tavo_app/persisted/runtime_sections.hpp"

#include "json/instant_fields.hpp"

namespace tavo_app::state {

using namespace json_fields;

tavo_core::Result<DeferredIdleRecovery, DecodeError> DeferredIdleRecovery::decode_strict(const Tree& tree) {
  using R = DeferredIdleRecovery;
  static const std::array<Field<R>, 2> fields = {
      field("idleStart", &R::idle_start, read_instant, /*required=*/true),
      field("entryIds", &R::entry_ids, read_text_list, /*required=*/true),
  };
  return decode_record<R>(tree, std::span<const Field<R>>(fields), "DeferredIdleRecovery");
}

tavo_core::Result<AgentTrackingFlags, DecodeError> AgentTrackingFlags::decode_strict(const Tree& tree) {
  using R = AgentTrackingFlags;
  static const std::array<Field<R>, 3> fields = {
      field("claude", &R::claude, read_flag),
      field("codex", &R::codex, read_flag),
      field("antigravity", &R::antigravity, read_flag),
  };
  return decode_record<R>(tree, std::span<const Field<R>>(fields), "AgentTrackingFlags");
}

void to_json(Json& out, const DeferredIdleRecovery& value) {
  out = Json::object();
  out["idleStart"] = format_state_instant(value.idle_start);
  out["entryIds"] = text_list_json(value.entry_ids);
}

void to_json(Json& out, const AgentTrackingFlags& value) {
  out = Json::object();
  out["claude"] = value.claude;
  out["codex"] = value.codex;
  out["antigravity"] = value.antigravity;
}

}  // namespace tavo_app::state
