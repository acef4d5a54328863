#pragma once
// Conversions of held JSON values into typed fields, with the reader's refusal texts ("invalid
// type: {found}, expected {what}", "invalid value: ...", "unknown variant ..."), and the
// reading of a record from its members or from the array of its values by a table of fields.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/node.hpp"
#include "tavo_core/result.hpp"

namespace zarvo_remote::json {

// Why a value was refused, and where: the offset just past the value at fault, set by the
// innermost record or list that knows it. Message headers show no place; files do.
struct Refusal {
  Refusal(std::string text) : text(std::move(text)) {}  // NOLINT: every refusal text converts
  std::string text;
  std::optional<std::size_t> at;
};

template <class T>
using Converted = tavo_core::Result<T, Refusal>;

// The refusal, placed at `at` unless an inner value placed it already.
Refusal placed(Refusal refusal, std::size_t at);

tavo_core::Err<std::string> wrong_type(const Node& found, std::string_view expected);

Converted<std::string> to_text(const Node& value);
Converted<bool> to_flag(const Node& value);

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else static_assert(sizeof(I) == 0, "no name for this integer type");
}

// A JSON integer (no fraction, no exponent) within I's range.
template <class I>
Converted<I> to_integer(const Node& value) {
  constexpr std::string_view name = integer_name<I>();
  if (value.type == Node::Type::integer) {
    const std::int64_t v = value.integer;
    bool fits = false;
    if constexpr (std::is_signed_v<I>) fits = v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max();
    else fits = v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<I>::max();
    if (fits) return static_cast<I>(v);
  } else if (value.type == Node::Type::unsigned_integer) {
    if (value.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
      return static_cast<I>(value.unsigned_integer);
    }
  } else {
    return wrong_type(value, name);
  }
  return tavo_core::err("invalid value: " + describe(value) + ", expected " + std::string(name));
}

// The index of the name among `names`: a string equal to one, or an object with one such key
// whose value is null or an empty object.
Converted<std::size_t> to_enum_index(const Node& value, std::span<const std::string_view> names);

template <class E, std::size_t N>
Converted<E> to_enum(const Node& value, const std::array<std::string_view, N>& names) {
  auto index = to_enum_index(value, names);
  if (!index) return tavo_core::err(std::move(index).error());
  return static_cast<E>(*index);
}

// "unknown variant `x`, expected one of `a`, `b`".
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);

// A JSON array of values that each convert; "a sequence" otherwise.
template <class T, class Convert>
Converted<std::vector<T>> to_list(const Node& value, Convert convert) {
  if (value.type != Node::Type::array) return wrong_type(value, "a sequence");
  std::vector<T> out;
  out.reserve(value.elements.size());
  for (const Node& element : value.elements) {
    auto got = convert(element);
    if (!got) return tavo_core::err(placed(std::move(got).error(), element.end));
    out.push_back(std::move(got).value());
  }
  return out;
}

// One field of a record: its key, whether it must be given, and how a value is stored in it.
template <class R>
struct Field {
  std::string_view key;
  bool required = true;
  std::function<std::optional<Refusal>(R& record, const Node& value)> set;
};

// Converts with `convert` and stores into `member`.
template <class R, class T, class Convert>
auto store(T R::*member, Convert convert) {
  return [member, convert](R& record, const Node& value) -> std::optional<Refusal> {
    auto got = convert(value);
    if (!got) return std::move(got).error();
    record.*member = std::move(got).value();
    return std::nullopt;
  };
}

// As store, with null meaning none.
template <class R, class T, class Convert>
auto store_optional(std::optional<T> R::*member, Convert convert) {
  return [member, convert](R& record, const Node& value) -> std::optional<Refusal> {
    if (value.type == Node::Type::null) {
      record.*member = std::nullopt;
      return std::nullopt;
    }
    auto got = convert(value);
    if (!got) return std::move(got).error();
    record.*member = std::move(got).value();
    return std::nullopt;
  };
}

// Reads a record from an object's members (unknown keys skipped, a field given twice refused,
// the first missing required field named) or from an array of its values in field order, of
// which the last `may_omit` may be left off. `what` names the record in refusals
// ("struct ItemMeta"); `what_with_count` is `what` with the number of fields
// ("struct ItemMeta with 6 elements").
template <class R>
Converted<R> read_record(const Node& value, std::span<const Field<R>> fields, std::string_view what,
                         std::size_t may_omit = 0) {
  R record{};
  if (value.type == Node::Type::object) {
    std::vector<bool> given(fields.size(), false);
    for (const auto& [key, member] : value.members) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (given[i]) return tavo_core::err(placed("duplicate field `" + std::string(key) + "`", member.end));
        given[i] = true;
        if (auto refused = fields[i].set(record, member)) return tavo_core::err(placed(std::move(*refused), member.end));
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!given[i] && fields[i].required) {
        return tavo_core::err(placed("missing field `" + std::string(fields[i].key) + "`", value.end));
      }
    }
    return record;
  }
  if (value.type == Node::Type::array) {
    const std::size_t count = value.elements.size();
    if (count > fields.size()) {
      return tavo_core::err(placed("invalid length " + std::to_string(count) + ", expected fewer elements in array", value.end));
    }
    if (count + may_omit < fields.size()) {
      const std::size_t n = fields.size();
      return tavo_core::err(placed("invalid length " + std::to_string(count) + ", expected " + std::string(what) + " with " +
                                       std::to_string(n) + (n == 1 ? " element" : " elements"),
                                   value.end));
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (auto refused = fields[i].set(record, value.elements[i])) {
        return tavo_core::err(placed(std::move(*refused), value.elements[i].end));
      }
    }
    return record;
  }
  return wrong_type(value, what);
}

}  // namespace zarvo_remote::json
