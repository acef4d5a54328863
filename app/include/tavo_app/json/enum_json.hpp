#pragma once
// The closed enumerations read from JSON: their texts, or an object whose one member is the
// text with the value null, refused with the decoder's own texts. Declarations of the JSON
// library only.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <type_traits>

#include "tavo_app/json/enum_texts.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app {

// Describes the JSON type of a value for decoding errors ("null", "a string", ...).
std::string json_kind(const tavo_core::lenient::Tree& value);

// The JSON types as seen from a template on E: naming them through E defers every use of them
// to the instantiation, so this header needs no more than the JSON library's declarations.
template <class E>
using TreeFor = std::conditional_t<sizeof(E) != 0, tavo_core::lenient::Tree, void>;
template <class E>
using OrderedFor = std::conditional_t<sizeof(E) != 0, nlohmann::ordered_json, void>;

// Reads the value's text, or an object whose one member is the text with the value null.
template <TextEnum E>
tavo_core::Result<E, tavo_core::lenient::DecodeError> decode_enum(const TreeFor<E>& value) {
  using tavo_core::lenient::DecodeError;
  const std::string* text = nullptr;
  if (value.is_string()) {
    text = value.template get_ptr<const std::string*>();
  } else if (value.is_object()) {
    if (value.size() != 1) {
      return tavo_core::err(DecodeError{"invalid length " + std::to_string(value.size()) + ", expected map with a single key"});
    }
    text = &value.begin().key();
  } else {
    return tavo_core::err(DecodeError{"invalid type: " + json_kind(value) + ", expected string or map"});
  }
  auto found = enum_from_text<E>(*text);
  if (!found) return tavo_core::err(DecodeError{"unknown variant `" + *text + "`, expected " + expected_variants<E>()});
  if (value.is_object() && !value.begin().value().is_null()) {
    return tavo_core::err(DecodeError{"invalid type: " + json_kind(value.begin().value()) + ", expected unit"});
  }
  return *found;
}

}  // namespace tavo_app
