#include "json_fields.hpp"

#include <limits>

namespace tavo_app::json_fields {

namespace {

tavo_core::Err<DecodeError> wrong_type(const Tree& value, std::string_view expected) {
  return tavo_core::err(DecodeError{"invalid type: " + settings::json_kind(value) + ", expected " + std::string(expected)});
}

// The value of a JSON integer when it lies in [low, high].
template <class I>
std::optional<I> integer_in_range(const Tree& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return std::nullopt;
    return static_cast<I>(u);
  }
  if (value.is_number_integer()) {
    auto i = value.get<std::int64_t>();
    if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max()) return std::nullopt;
    return static_cast<I>(i);
  }
  return std::nullopt;
}

template <class V, class Reader>
Decoded<std::vector<V>> read_list(const Tree& value, Reader reader, std::string_view expected) {
  if (!value.is_array()) return wrong_type(value, expected);
  std::vector<V> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    TAVO_ASSIGN_OR_RETURN(auto read, reader(item));
    out.push_back(std::move(read));
  }
  return out;
}

template <class V, class Reader>
Decoded<std::map<std::string, V>> read_map(const Tree& value, Reader reader, std::string_view expected) {
  if (!value.is_object()) return wrong_type(value, expected);
  std::map<std::string, V> out;
  for (const auto& [key, item] : value.items()) {
    TAVO_ASSIGN_OR_RETURN(auto read, reader(item));
    out.emplace(key, std::move(read));
  }
  return out;
}

}  // namespace

Decoded<bool> read_flag(const Tree& value) {
  if (!value.is_boolean()) return wrong_type(value, "a boolean");
  return value.get<bool>();
}

Decoded<std::int32_t> read_whole(const Tree& value) {
  if (!value.is_number_integer()) return wrong_type(value, "i32");
  if (auto v = integer_in_range<std::int32_t>(value)) return *v;
  return tavo_core::err(DecodeError{"invalid value: integer `" + value.dump() + "`, expected i32"});
}

Decoded<std::int64_t> read_int64(const Tree& value) {
  if (!value.is_number_integer()) return wrong_type(value, "i64");
  if (auto v = integer_in_range<std::int64_t>(value)) return *v;
  return tavo_core::err(DecodeError{"invalid value: integer `" + value.dump() + "`, expected i64"});
}

Decoded<double> read_decimal(const Tree& value) {
  if (!value.is_number()) return wrong_type(value, "f64");
  return value.get<double>();
}

Decoded<std::string> read_text(const Tree& value) {
  if (!value.is_string()) return wrong_type(value, "a string");
  return value.get<std::string>();
}

Decoded<std::optional<std::string>> read_optional_text(const Tree& value) { return read_nullable(value, read_text); }

Decoded<std::vector<std::int32_t>> read_whole_list(const Tree& value) {
  return read_list<std::int32_t>(value, read_whole, "a sequence");
}

Decoded<std::vector<std::string>> read_text_list(const Tree& value) {
  return read_list<std::string>(value, read_text, "a sequence");
}

Decoded<std::map<std::string, std::string>> read_text_map(const Tree& value) {
  return read_map<std::string>(value, read_text, "a map");
}

Decoded<std::map<std::string, std::int64_t>> read_count_map(const Tree& value) {
  return read_map<std::int64_t>(value, read_int64, "a map");
}

Json whole_list_json(const std::vector<std::int32_t>& list) {
  Json out = Json::array();
  for (auto v : list) out.push_back(v);
  return out;
}

Json text_list_json(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const auto& v : list) out.push_back(v);
  return out;
}

}  // namespace tavo_app::json_fields
