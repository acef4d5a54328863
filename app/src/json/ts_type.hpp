#pragma once
// The TypeScript type of a C++ value as the page's generated types name it, derived from the
// type: the plain values from the kinds that read and write them, an enumeration from its texts,
// a record from its field table's name, optionals and lists from what they hold. Light on
// purpose: command rows name their types without pulling in the JSON library.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tavo_app/json/enum_texts.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_app::json_fields {

// The TypeScript forms of the kinds that wrap another.
std::string ts_optional(std::string_view inner);
std::string ts_list(std::string_view inner);
// A union of quoted texts: "'a' | 'b'".
std::string ts_union(std::span<const std::string_view> texts);

// The values a kind of their own reads and writes.
template <class T>
concept PlainValue = std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, double> ||
                     std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> || std::same_as<T, std::uint8_t> ||
                     std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t> ||
                     std::same_as<T, std::uint64_t> || std::same_as<T, tavo_core::Instant> ||
                     std::same_as<T, tavo_core::Date>;

// The kind's TypeScript type (json/ts_type.cpp).
template <PlainValue T>
std::string plain_ts();

// A record's field table name; made for each wire record where its table is (ipc/record_ts.cpp).
template <class R>
std::string record_ts();

template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;
template <class T>
inline constexpr bool is_std_optional_v = false;
template <class T>
inline constexpr bool is_std_optional_v<std::optional<T>> = true;

template <class T>
std::string ts_type() {
  if constexpr (std::is_void_v<T>) {
    return "void";
  } else if constexpr (is_std_optional_v<T>) {
    return ts_optional(ts_type<typename T::value_type>());
  } else if constexpr (is_vector_v<T>) {
    return ts_list(ts_type<typename T::value_type>());
  } else if constexpr (TextEnum<T>) {
    static_assert(texts_match_values<T>());
    return ts_union(std::span<const std::string_view>(EnumTexts<T>::texts));
  } else if constexpr (PlainValue<T>) {
    return plain_ts<T>();
  } else {
    return record_ts<T>();
  }
}

}  // namespace tavo_app::json_fields
