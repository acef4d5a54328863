#pragma once
// The one decoding and writing mechanism of the application's JSON records. A record is
// described once by a table of fields (JSON key, member, value kind, whether the key must be
// present); the table decodes the record from an object or from the array of its values in
// field order, and writes it as an object with every key in field order.
//
// Refusals carry the reader's texts: "missing field `k`", "invalid type: {found}, expected
// {what}", "invalid value: {found}, expected {what}", "unknown variant `v`, expected ...",
// "invalid length {n}, expected ...". Number kinds are named i32, i64, u8, u16, u32, u64, f64.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/ts_type.hpp"
#include "tavo_app/json/enum_texts.hpp"
#include "tavo_app/json/enum_json.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/json_found.hpp"
#include "tavo_core/lenient.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/shared_list.hpp"

namespace tavo_app::json_fields {

using Tree = tavo_core::lenient::Tree;
using DecodeError = tavo_core::lenient::DecodeError;
template <class T>
using Decoded = tavo_core::Result<T, DecodeError>;
using Json = nlohmann::ordered_json;

// How a refusal names the value found (tavo_core/json_found.hpp).
std::string describe(const Tree& value);
using tavo_core::json_found::float_text;
tavo_core::Err<DecodeError> wrong_type(const Tree& value, std::string_view expected);

// Shares one object behind a pointer to const void. Every object has the same owner type, so
// sharing one of another type adds only its deleter to the compiled code, not a control block.
struct SharedObject {
  SharedObject() = default;
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;
  ~SharedObject() {
    if (destroy != nullptr) destroy(object);
  }
  const void* object = nullptr;
  void (*destroy)(const void*) = nullptr;
};
template <class T>
std::shared_ptr<const void> share(T value) {
  auto owner = std::make_shared<SharedObject>();
  owner->object = new T(std::move(value));
  owner->destroy = [](const void* object) { delete static_cast<const T*>(object); };
  return std::shared_ptr<const void>(owner, owner->object);
}

// A callable of a kind: a plain function, or one shared function object called through a plain
// function. Lighter to compile than std::function, and the copies of a kind share its state.
template <class Sig>
class Call;
template <class Ret, class... Args>
class Call<Ret(Args...)> {
 public:
  using Held = Ret (*)(const void* state, Args... args);

  Call() = default;
  Call(std::nullptr_t) {}
  Call(Ret (*plain)(Args...)) : plain_(plain) {}
  // `held` is called with what `state` points to.
  Call(std::shared_ptr<const void> state, Held held) : state_(std::move(state)), held_(held) {}
  // A function object without state is kept as the plain function it converts to.
  template <class F, class D = std::remove_cvref_t<F>>
    requires(!std::is_same_v<D, Call> && std::is_invocable_r_v<Ret, const D&, Args...>)
  Call(F&& f) {
    if constexpr (std::is_convertible_v<D, Ret (*)(Args...)>) {
      plain_ = f;
    } else {
      state_ = share<D>(std::forward<F>(f));
      held_ = [](const void* state, Args... args) -> Ret { return (*static_cast<const D*>(state))(std::forward<Args>(args)...); };
    }
  }

  Ret operator()(Args... args) const {
    if (plain_ != nullptr) return plain_(std::forward<Args>(args)...);
    return held_(state_.get(), std::forward<Args>(args)...);
  }
  explicit operator bool() const { return plain_ != nullptr || held_ != nullptr; }

 private:
  Ret (*plain_)(Args...) = nullptr;
  std::shared_ptr<const void> state_;
  Held held_ = nullptr;
};

// A value kind: how one JSON value is read and written. `emit` appends the compact text of the
// value straight from it, byte for byte what compact(write(value)) gives; kinds without it are
// written through their JSON value. `ts` is the value's TypeScript type, as the page's
// generated types name it.
template <class V>
struct Kind {
  using Value = V;
  Call<Decoded<V>(const Tree&)> read;
  Call<Json(const V&)> write;
  Call<void(std::string&, const V&)> emit = nullptr;
  std::string ts = "unknown";
};

// ts_optional, ts_list and ts_union: json/ts_type.hpp.

// Compact text as compact() writes it (the program's one JSON writer), appended to `out`: a
// string (escaped; bytes that are not UTF-8 become U+FFFD), a double (shortest, null when not
// finite), a whole JSON value.
void append_text(std::string& out, std::string_view text);
void append_number(std::string& out, double value);
void append_compact(std::string& out, const Json& value);

template <class V>
void emit_value(const Kind<V>& kind, std::string& out, const V& value) {
  if (kind.emit) kind.emit(out, value);
  else append_compact(out, kind.write(value));
}

Kind<std::string> text();
Kind<bool> flag();
// Any JSON number; one beyond a double's range reads as an infinity of its sign. Written as
// null when not finite.
Kind<double> decimal();
// A decimal that the native side wrote itself: null (its form of a non-finite value) reads
// back as NaN.
Kind<double> sent_decimal();
Kind<std::int32_t> int32();
Kind<std::int64_t> int64();
Kind<std::uint8_t> uint8();
Kind<std::uint16_t> uint16();
Kind<std::uint32_t> uint32();
Kind<std::uint64_t> uint64();
// RFC 3339 text (also "t" or a blank before the time, "z", "UTC", blanks before the offset);
// written in UTC with "Z" and a 3, 6 or 9 digit fraction when not on a whole second.
Kind<tavo_core::Instant> instant();
// "YYYY-MM-DD".
Kind<tavo_core::Date> day();
Kind<std::map<std::string, std::string>> text_map();
// Any JSON value, kept as it is.
Kind<Json> any_json();

template <TextEnum E>
Kind<E> enumeration() {
  return Kind<E>{[](const Tree& value) { return decode_enum<E>(value); },
                 [](const E& value) { return Json(std::string(enum_text(value))); },
                 [](std::string& out, const E& value) { append_text(out, enum_text(value)); },
                 ts_union(std::span<const std::string_view>(EnumTexts<E>::texts))};
}

// Null (or, in a record, a missing key) is absent.
template <class V>
Kind<std::optional<V>> optional(Kind<V> inner) {
  using O = std::optional<V>;
  std::string ts = ts_optional(inner.ts);
  auto held = share(std::move(inner));
  return Kind<O>{
      {held,
       [](const void* kind, const Tree& value) -> Decoded<O> {
         if (value.is_null()) return O();
         auto got = static_cast<const Kind<V>*>(kind)->read(value);
         if (!got) return tavo_core::err(std::move(got).error());
         return O(std::move(got).value());
       }},
      {held,
       [](const void* kind, const O& value) {
         return value ? static_cast<const Kind<V>*>(kind)->write(*value) : Json(nullptr);
       }},
      {held,
       [](const void* kind, std::string& out, const O& value) {
         if (value) emit_value(*static_cast<const Kind<V>*>(kind), out, *value);
         else out += "null";
       }},
      std::move(ts)};
}

template <class V>
Kind<std::vector<V>> list(Kind<V> inner) {
  using L = std::vector<V>;
  std::string ts = ts_list(inner.ts);
  auto held = share(std::move(inner));
  return Kind<L>{
      {held,
       [](const void* kind, const Tree& value) -> Decoded<L> {
         if (!value.is_array()) return wrong_type(value, "a sequence");
         const auto& read = static_cast<const Kind<V>*>(kind)->read;
         L out;
         out.reserve(value.size());
         for (const auto& item : value) {
           auto got = read(item);
           if (!got) return tavo_core::err(std::move(got).error());
           out.push_back(std::move(got).value());
         }
         return out;
       }},
      {held,
       [](const void* kind, const L& values) {
         const auto& write = static_cast<const Kind<V>*>(kind)->write;
         Json out = Json::array();
         for (const auto& v : values) out.push_back(write(v));
         return out;
       }},
      {held,
       [](const void* kind, std::string& out, const L& values) {
         const auto& inner_kind = *static_cast<const Kind<V>*>(kind);
         out += '[';
         for (std::size_t i = 0; i < values.size(); ++i) {
           if (i > 0) out += ',';
           emit_value(inner_kind, out, values[i]);
         }
         out += ']';
       }},
      std::move(ts)};
}

// A shared list reads and writes as the list it holds.
template <class V>
Kind<tavo_core::SharedList<V>> shared_list(Kind<V> inner) {
  using S = tavo_core::SharedList<V>;
  using L = std::vector<V>;
  Kind<L> whole = list(std::move(inner));
  std::string ts = whole.ts;
  auto held = share(std::move(whole));
  return Kind<S>{
      {held,
       [](const void* kind, const Tree& value) -> Decoded<S> {
         auto got = static_cast<const Kind<L>*>(kind)->read(value);
         if (!got) return tavo_core::err(std::move(got).error());
         return S(std::move(got).value());
       }},
      {held, [](const void* kind, const S& values) { return static_cast<const Kind<L>*>(kind)->write(values.items()); }},
      {held,
       [](const void* kind, std::string& out, const S& values) {
         emit_value(*static_cast<const Kind<L>*>(kind), out, values.items());
       }},
      std::move(ts)};
}

// One field of a record: its key, how its value is read into the record and written from it,
// and whether the key must be present. A key that is not required keeps the record's default.
// The value's kind is held erased, with plain functions that know its type: the functions of
// one value type serve every record, which keeps the field tables cheap to compile.
template <class R>
struct Field {
  using Read = tavo_core::Result<void, DecodeError> (*)(const void* data, const Tree& value, R& record);
  using Write = Json (*)(const void* data, const R& record);
  using Emit = void (*)(const void* data, std::string& out, const R& record);

  std::string_view key;
  std::shared_ptr<const void> data;  // what the functions read: the kind, and a reader or getter
  Read read_fn = nullptr;            // null: the key is only written
  bool required = false;
  Write write_fn = nullptr;          // null: the record's own writer sends it
  Emit emit_fn = nullptr;            // the compact text of write's value
  std::string ts = "unknown";        // the value's TypeScript type
  bool omitted_when_empty = false;   // the key is left out while its value is null or []

  bool reads() const { return read_fn != nullptr; }
  bool writes() const { return write_fn != nullptr; }
  tavo_core::Result<void, DecodeError> read(const Tree& value, R& record) const { return read_fn(data.get(), value, record); }
  Json write(const R& record) const { return write_fn(data.get(), record); }
  void emit(std::string& out, const R& record) const { emit_fn(data.get(), out, record); }
};

template <class V>
inline constexpr bool is_optional_v = false;
template <class V>
inline constexpr bool is_optional_v<std::optional<V>> = true;

// The class and value type of a pointer to a data member.
template <class M>
struct member_traits;
template <class C, class V>
struct member_traits<V C::*> {
  using Record = C;
  using Value = V;
};

namespace erased {

template <class V>
tavo_core::Result<void, DecodeError> read_value(const void* kind, const Tree& value, V& into) {
  auto got = static_cast<const Kind<V>*>(kind)->read(value);
  if (!got) return tavo_core::err(std::move(got).error());
  into = std::move(got).value();
  return tavo_core::ok;
}
template <class V>
Json write_value(const void* kind, const V& value) {
  return static_cast<const Kind<V>*>(kind)->write(value);
}
template <class V>
void emit_value(const void* kind, std::string& out, const V& value) {
  json_fields::emit_value(*static_cast<const Kind<V>*>(kind), out, value);
}

// A present optional member's value, or null.
template <class V>
tavo_core::Result<void, DecodeError> read_present(const void* kind, const Tree& value, std::optional<V>& into) {
  auto got = static_cast<const Kind<V>*>(kind)->read(value);
  if (!got) return tavo_core::err(std::move(got).error());
  into = std::move(got).value();
  return tavo_core::ok;
}
template <class V>
Json write_present(const void* kind, const std::optional<V>& value) {
  return value ? static_cast<const Kind<V>*>(kind)->write(*value) : Json(nullptr);
}
template <class V>
void emit_present(const void* kind, std::string& out, const std::optional<V>& value) {
  if (value) json_fields::emit_value(*static_cast<const Kind<V>*>(kind), out, *value);
  else out += "null";
}

template <class R, auto M>
tavo_core::Result<void, DecodeError> read_member(const void* kind, const Tree& value, R& record) {
  return read_value(kind, value, record.*M);
}
template <class R, auto M>
Json write_member(const void* kind, const R& record) {
  return write_value(kind, record.*M);
}
template <class R, auto M>
void emit_member(const void* kind, std::string& out, const R& record) {
  emit_value(kind, out, record.*M);
}
template <class R, auto M>
tavo_core::Result<void, DecodeError> read_present_member(const void* kind, const Tree& value, R& record) {
  return read_present(kind, value, record.*M);
}
template <class R, auto M>
Json write_present_member(const void* kind, const R& record) {
  return write_present(kind, record.*M);
}
template <class R, auto M>
void emit_present_member(const void* kind, std::string& out, const R& record) {
  emit_present(kind, out, record.*M);
}

}  // namespace erased

// A field of a kind, the member named as the template argument (`field<&R::id>("id", text())`);
// required unless it holds an optional value.
template <auto M, class R = typename member_traits<decltype(M)>::Record,
          class V = typename member_traits<decltype(M)>::Value>
Field<R> field(std::string_view key, std::type_identity_t<Kind<V>> kind) {
  std::string ts = kind.ts;
  return Field<R>{key,
                  share(std::move(kind)),
                  &erased::read_member<R, M>,
                  !is_optional_v<V>,
                  &erased::write_member<R, M>,
                  &erased::emit_member<R, M>,
                  std::move(ts)};
}

// A field whose missing key leaves the record's default in place.
template <auto M, class R = typename member_traits<decltype(M)>::Record,
          class V = typename member_traits<decltype(M)>::Value>
Field<R> defaulted(std::string_view key, std::type_identity_t<Kind<V>> kind) {
  Field<R> f = field<M>(key, std::move(kind));
  f.required = false;
  return f;
}

// A required key whose value the record keeps in an optional member (null is refused).
template <auto M, class R = typename member_traits<decltype(M)>::Record,
          class V = typename member_traits<decltype(M)>::Value::value_type>
Field<R> required_into(std::string_view key, std::type_identity_t<Kind<V>> kind) {
  std::string ts = ts_optional(kind.ts);
  return Field<R>{key,
                  share(std::move(kind)),
                  &erased::read_present_member<R, M>,
                  true,
                  &erased::write_present_member<R, M>,
                  &erased::emit_present_member<R, M>,
                  std::move(ts)};
}

// A field read by a plain reader function (written by the record's own writer).
template <class R, class V, class Reader>
Field<R> field(std::string_view key, V R::*member, Reader reader, bool required = false) {
  struct Data {
    V R::*member;
    Reader reader;
  };
  return Field<R>{key, share(Data{member, reader}),
                  [](const void* data, const Tree& value, R& record) -> tavo_core::Result<void, DecodeError> {
                    const auto& d = *static_cast<const Data*>(data);
                    auto got = d.reader(value);
                    if (!got) return tavo_core::err(std::move(got).error());
                    record.*(d.member) = std::move(got).value();
                    return tavo_core::ok;
                  },
                  required};
}

// A record's fields with its name in messages and the fewest elements its array form needs.
template <class R>
struct Table {
  std::string_view name;
  std::vector<Field<R>> fields;
  std::size_t min_elements = std::numeric_limits<std::size_t>::max();  // max: all fields
};

tavo_core::Err<DecodeError> invalid_length(std::size_t found, std::string_view name, std::size_t fields);

// Decodes an object (keys visited in the tree's ascending byte order, unknown keys skipped,
// required keys checked in field order afterwards) or an array of the values in field order
// into a record that starts from its defaults.
template <class R>
Decoded<R> decode_record(const Tree& value, std::span<const Field<R>> fields, std::string_view name,
                         std::size_t min_elements = 0) {
  R record{};
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != it.key() || !fields[i].reads()) continue;
        if (auto read = fields[i].read(*it, record); !read) return tavo_core::err(std::move(read).error());
        seen[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        return tavo_core::err(DecodeError{"missing field `" + std::string(fields[i].key) + "`"});
      }
    }
    return record;
  }
  if (value.is_array()) {
    if (value.size() > fields.size()) {
      return tavo_core::err(DecodeError{"invalid length " + std::to_string(value.size()) + ", expected fewer elements in array"});
    }
    if (value.size() < min_elements) return invalid_length(value.size(), name, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        if (fields[i].required) return invalid_length(value.size(), name, fields.size());
        continue;
      }
      if (!fields[i].reads()) continue;
      if (auto read = fields[i].read(value[i], record); !read) return tavo_core::err(std::move(read).error());
    }
    return record;
  }
  return wrong_type(value, "struct " + std::string(name));
}

template <class R>
Decoded<R> decode_with(const Table<R>& table, const Tree& value) {
  const std::size_t min = table.min_elements == std::numeric_limits<std::size_t>::max() ? table.fields.size() : table.min_elements;
  return decode_record<R>(value, std::span<const Field<R>>(table.fields), table.name, min);
}

// A field whose key the record leaves out while it has no value (null or an empty list).
template <class R>
Field<R> omitted_when_empty(Field<R> f) {
  f.omitted_when_empty = true;
  return f;
}

// Every field in table order; fields without a writer are left out, and so are fields
// omitted while empty that are.
template <class R>
Json write_with(const Table<R>& table, const R& record) {
  Json out = Json::object();
  for (const auto& f : table.fields) {
    if (!f.writes()) continue;
    Json value = f.write(record);
    if (f.omitted_when_empty && (value.is_null() || (value.is_array() && value.empty()))) continue;
    out[std::string(f.key)] = std::move(value);
  }
  return out;
}

// A key and its colon as compact() writes them. Keys are the program's own names: printable
// ASCII without quotes or backslashes is written as it stands, skipping the escaper.
inline void append_key(std::string& out, std::string_view key) {
  bool plain = true;
  for (const char c : key) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  if (plain) {
    out += '"';
    out.append(key);
    out += "\":";
    return;
  }
  append_text(out, key);
  out += ':';
}

// The compact text of write_with's object, appended to `out` straight from the record; the
// value of `spliced_key`, when given, is `spliced_text` (that value's compact text written before).
template <class R>
void emit_with(const Table<R>& table, const R& record, std::string& out, std::string_view spliced_key = {},
               std::string_view spliced_text = {}) {
  out += '{';
  bool first = true;
  for (const auto& f : table.fields) {
    if (!f.writes()) continue;
    if (f.omitted_when_empty) {
      std::string value;
      f.emit(value, record);
      if (value == "null" || value == "[]") continue;
      if (!first) out += ',';
      first = false;
      append_key(out, f.key);
      out += value;
      continue;
    }
    if (!first) out += ',';
    first = false;
    append_key(out, f.key);
    if (!spliced_key.empty() && f.key == spliced_key) {
      out += spliced_text;
    } else {
      f.emit(out, record);
    }
  }
  out += '}';
}

// A nested record kind from a function that returns its table; its TypeScript type is the
// table's name. The table is a function's static: the kind points to it without owning it.
template <class R>
Kind<R> record(const Table<R>& (*table)()) {
  const Table<R>& got = table();
  std::shared_ptr<const void> held(std::shared_ptr<const void>(), &got);
  return Kind<R>{{held, [](const void* t, const Tree& value) { return decode_with(*static_cast<const Table<R>*>(t), value); }},
                 {held, [](const void* t, const R& value) { return write_with(*static_cast<const Table<R>*>(t), value); }},
                 {held, [](const void* t, std::string& out, const R& value) { emit_with(*static_cast<const Table<R>*>(t), value, out); }},
                 std::string(got.name)};
}

// One line of a record's TypeScript interface.
struct TsField {
  std::string_view key;
  std::string_view ts;
  bool may_be_absent = false;  // written "key?: T"
};
// "export interface Name {\n  key: T;\n}\n", the fields in the order given.
std::string ts_interface(std::string_view name, std::span<const TsField> fields);

// A record's TypeScript interface. A record the native side sends lists the fields it writes,
// present unless omitted while empty; a record the page sends (`input`) lists every field read,
// a key that may be left out marked so.
template <class R>
std::string ts_interface(const Table<R>& table, bool input) {
  std::vector<TsField> lines;
  for (const auto& f : table.fields) {
    if (input ? !f.reads() : !f.writes()) continue;
    lines.push_back(TsField{f.key, f.ts, input ? !f.required : f.omitted_when_empty});
  }
  return ts_interface(table.name, lines);
}

// Readers kept for the settings and state records.
Decoded<bool> read_flag(const Tree& value);
Decoded<std::int32_t> read_whole(const Tree& value);
Decoded<std::int64_t> read_int64(const Tree& value);
Decoded<double> read_decimal(const Tree& value);
Decoded<std::string> read_text(const Tree& value);
Decoded<std::optional<std::string>> read_optional_text(const Tree& value);
Decoded<std::vector<std::int32_t>> read_whole_list(const Tree& value);
Decoded<std::vector<std::string>> read_text_list(const Tree& value);
Decoded<std::map<std::string, std::string>> read_text_map(const Tree& value);
Decoded<std::map<std::string, std::int64_t>> read_count_map(const Tree& value);

template <class Reader>
auto read_nullable(const Tree& value, Reader reader)
    -> Decoded<std::optional<typename decltype(reader(value))::value_type>> {
  using V = typename decltype(reader(value))::value_type;
  if (value.is_null()) return std::optional<V>();
  auto read = reader(value);
  if (!read) return tavo_core::err(std::move(read).error());
  return std::optional<V>(std::move(read).value());
}

// A kind read by one of the readers above and written by the given writer, so that a settings
// table serves both directions.
template <class V>
Kind<V> read_as(Decoded<V> (*read)(const Tree&), std::type_identity_t<Call<Json(const V&)>> write) {
  return Kind<V>{read, std::move(write)};
}
// The value's own JSON form (records through their to_json).
inline constexpr auto as_json = [](const auto& value) { return Json(value); };
// An enumeration's text.
inline constexpr auto enum_json = [](const auto& value) { return Json(std::string(enum_text(value))); };

// Compact text of a written value, keys in the value's order; a text field holding bytes that
// are not UTF-8 is written with U+FFFD in their place, so writing never fails.
std::string compact(const Json& value);

// Written forms.
inline Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
// A double, null when not finite.
Json number_json(double value);
Json whole_list_json(const std::vector<std::int32_t>& list);
Json text_list_json(const std::vector<std::string>& list);
template <class Map>
Json map_json(const Map& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

}  // namespace tavo_app::json_fields
