#pragma once
// Strict readers of the value kinds that the application's own JSON records hold, and the
// object-or-array decoding that every such record shares. A reader refuses any value that
// breaks its kind; records are read with absent keys at their defaults and unknown keys
// skipped, or positionally from an array of their values in field order.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavo_app/settings/enums.hpp"
#include "tavo_core/lenient.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::json_fields {

using Tree = tavo_core::lenient::Tree;
using DecodeError = tavo_core::lenient::DecodeError;
template <class T>
using Decoded = tavo_core::Result<T, DecodeError>;
using Json = nlohmann::ordered_json;

Decoded<bool> read_flag(const Tree& value);
// A JSON integer (no fraction, no exponent) in the signed 32-bit range.
Decoded<std::int32_t> read_whole(const Tree& value);
// A JSON integer in the signed 64-bit range.
Decoded<std::int64_t> read_int64(const Tree& value);
// Any JSON number.
Decoded<double> read_decimal(const Tree& value);
Decoded<std::string> read_text(const Tree& value);
// Null is absent; any string, the empty one included, is present.
Decoded<std::optional<std::string>> read_optional_text(const Tree& value);
Decoded<std::vector<std::int32_t>> read_whole_list(const Tree& value);
Decoded<std::vector<std::string>> read_text_list(const Tree& value);
Decoded<std::map<std::string, std::string>> read_text_map(const Tree& value);
Decoded<std::map<std::string, std::int64_t>> read_count_map(const Tree& value);

// Null is absent; anything else goes to the reader.
template <class Reader>
auto read_nullable(const Tree& value, Reader reader)
    -> Decoded<std::optional<typename decltype(reader(value))::value_type>> {
  using V = typename decltype(reader(value))::value_type;
  if (value.is_null()) return std::optional<V>();
  TAVO_ASSIGN_OR_RETURN(auto read, reader(value));
  return std::optional<V>(std::move(read));
}

// Written forms.
inline Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json whole_list_json(const std::vector<std::int32_t>& list);
Json text_list_json(const std::vector<std::string>& list);
template <class Map>
Json map_json(const Map& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

// Values with a written form of their own.
template <class V>
concept Writable = settings::TextEnum<V> || std::is_same_v<V, std::optional<std::string>> ||
                   std::is_same_v<V, std::vector<std::int32_t>> || std::is_same_v<V, std::vector<std::string>> ||
                   std::is_same_v<V, std::map<std::string, std::string>> ||
                   std::is_same_v<V, std::map<std::string, std::int64_t>> || std::is_constructible_v<Json, const V&>;

// The written form of a field's value: the JSON value itself (records through their to_json),
// an enumeration as its text, an absent text as null, lists and maps element by element.
template <Writable V>
Json value_json(const V& value) {
  if constexpr (settings::TextEnum<V>) {
    return Json(std::string(settings::enum_text(value)));
  } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
    return optional_text_json(value);
  } else if constexpr (std::is_same_v<V, std::vector<std::int32_t>>) {
    return whole_list_json(value);
  } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
    return text_list_json(value);
  } else if constexpr (std::is_same_v<V, std::map<std::string, std::string>> ||
                       std::is_same_v<V, std::map<std::string, std::int64_t>>) {
    return map_json(value);
  } else {
    return Json(value);
  }
}

// One field of a record: its key, how its value is read into the record and how it is
// written, so that the one table serves both directions.
template <class R>
struct Field {
  std::string_view key;
  std::function<tavo_core::Result<void, DecodeError>(const Tree&, R&)> read;
  bool required = false;
  std::function<Json(const R&)> write;
};

// How a field is written; records that write themselves otherwise have none.
template <class R, class V>
std::function<Json(const R&)> field_writer(V R::*member) {
  if constexpr (Writable<V>) {
    return [member](const R& record) { return value_json(record.*member); };
  } else {
    return nullptr;
  }
}

template <class R, class V, class Reader>
Field<R> field(std::string_view key, V R::*member, Reader reader, bool required = false) {
  return Field<R>{key,
                  [member, reader](const Tree& value, R& record) -> tavo_core::Result<void, DecodeError> {
                    TAVO_ASSIGN_OR_RETURN(auto read, reader(value));
                    record.*member = std::move(read);
                    return tavo_core::ok;
                  },
                  required, field_writer<R>(member)};
}

// The record as an object of its fields in table order.
template <class R>
Json encode_record(const R& record, std::span<const Field<R>> fields) {
  Json out = Json::object();
  for (const auto& f : fields) out[std::string(f.key)] = f.write(record);
  return out;
}

// Decodes an object (keys matched exactly) or a positional array into a record that starts
// from its defaults.
template <class R>
Decoded<R> decode_record(const Tree& value, std::span<const Field<R>> fields, std::string_view name) {
  R record{};
  auto fail_in = [&](std::string_view key, const DecodeError& e) {
    return tavo_core::err(DecodeError{std::string(name) + "." + std::string(key) + ": " + e.message});
  };
  if (value.is_object()) {
    for (const auto& f : fields) {
      auto it = value.find(f.key);
      if (it == value.end()) {
        if (f.required) return tavo_core::err(DecodeError{"missing field `" + std::string(f.key) + "` in " + std::string(name)});
        continue;
      }
      if (auto read = f.read(*it, record); !read) return fail_in(f.key, read.error());
    }
    return record;
  }
  if (value.is_array()) {
    if (value.size() > fields.size()) {
      return tavo_core::err(DecodeError{"invalid length " + std::to_string(value.size()) + ", expected " + std::string(name) +
                                        " with " + std::to_string(fields.size()) + " elements"});
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        if (fields[i].required) return tavo_core::err(DecodeError{"invalid length " + std::to_string(value.size()) + " for " + std::string(name)});
        continue;
      }
      if (auto read = fields[i].read(value[i], record); !read) return fail_in(fields[i].key, read.error());
    }
    return record;
  }
  return tavo_core::err(DecodeError{"invalid type: " + settings::json_kind(value) + ", expected struct " + std::string(name)});
}

}  // namespace tavo_app::json_fields
