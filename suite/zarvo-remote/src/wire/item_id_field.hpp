#pragma once
// A UUID field of any record the companion reads: a JSON string in one of the standard forms.

#include "json/convert.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::wire {

// "invalid type: ..., expected a formatted UUID string" or "UUID parsing failed: <reason>".
json::Converted<ItemId> to_item_id(const json::Node& value);

}  // namespace zarvo_remote::wire
