#pragma once
// The value kinds that several files of the results' field tables share.

#include "json/json_fields.hpp"
#include "tavo_app/ipc/results.hpp"

namespace tavo_app::ipc::tables::kinds {

using json_fields::Decoded;
using json_fields::DecodeError;
using json_fields::Json;
using json_fields::Kind;
using json_fields::Tree;

// JSON text of a value, written as that value (objects with their keys in byte order); text
// that does not parse is written as null.
inline Kind<std::string> json_text_value() {
  return Kind<std::string>{json_fields::read_text, [](const std::string& text) {
                             Tree parsed = Tree::parse(text, nullptr, /*allow_exceptions=*/false);
                             if (parsed.is_discarded()) return Json(nullptr);
                             return Json(parsed);
                           }};
}

inline Kind<tavo_core::WebhookEvent> webhook_event() {
  return Kind<tavo_core::WebhookEvent>{[](const Tree&) -> Decoded<tavo_core::WebhookEvent> {
                                         return tavo_core::err(DecodeError{"webhook events are only written here"});
                                       },
                                       [](const tavo_core::WebhookEvent& event) { return Json(std::string(event.name())); },
                                       nullptr, json_fields::enumeration<tavo_core::WebhookEvent::Value>().ts};
}

// A suite node's facts, written as the facts' record with its "type" in front.
Kind<SuiteNodeFacts> node_facts();

}  // namespace tavo_app::ipc::tables::kinds
