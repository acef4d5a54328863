#include "json/json_fields.hpp"

#include <array>
#include <cmath>

#include "tavo_app/json/instant_text.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::json_fields {

namespace {

template <class I>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else return "u64";
}

// A JSON integer (no fraction, no exponent) that fits I.
template <class I>
Decoded<I> read_integer(const Tree& value) {
  constexpr std::string_view name = int_name<I>();
  if (!value.is_number_integer()) return wrong_type(value, name);
  bool fits = false;
  I out{};
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    fits = u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
    out = static_cast<I>(u);
  } else {
    auto i = value.get<std::int64_t>();
    if constexpr (std::is_signed_v<I>) {
      fits = i >= std::numeric_limits<I>::min() && i <= std::numeric_limits<I>::max();
    } else {
      fits = i >= 0 && static_cast<std::uint64_t>(i) <= std::numeric_limits<I>::max();
    }
    out = static_cast<I>(i);
  }
  if (!fits) return tavo_core::err(DecodeError{"invalid value: " + describe(value) + ", expected " + std::string(name)});
  return out;
}

template <class I>
Kind<I> integer_kind() {
  return Kind<I>{read_integer<I>, [](const I& v) { return Json(v); },
                 [](std::string& out, const I& v) { tavo_core::json_writer::append_integer(out, v); }, "number"};
}

template <class V, class Reader>
Decoded<std::vector<V>> read_list(const Tree& value, Reader reader) {
  if (!value.is_array()) return wrong_type(value, "a sequence");
  std::vector<V> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto read = reader(item);
    if (!read) return tavo_core::err(std::move(read).error());
    out.push_back(std::move(read).value());
  }
  return out;
}

template <class V, class Reader>
Decoded<std::map<std::string, V>> read_map(const Tree& value, Reader reader) {
  if (!value.is_object()) return wrong_type(value, "a map");
  std::map<std::string, V> out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto read = reader(*it);
    if (!read) return tavo_core::err(std::move(read).error());
    out.emplace(it.key(), std::move(read).value());
  }
  return out;
}

// The quoted text of format_rfc3339_utc for years 0 to 9999, written digit by digit: every
// entry in a snapshot has two instants.
void append_instant(std::string& out, const tavo_core::Instant& v) {
  const tavo_core::Date date = v.date();
  const auto year = date.year();
  if (year < 0 || year > 9999) {
    append_text(out, tavo_core::format_rfc3339_utc(v));
    return;
  }
  char text[34];
  char* p = text;
  auto digits = [&p](std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    p += count;
  };
  *p++ = '"';
  digits(static_cast<std::uint32_t>(year), 4);
  *p++ = '-';
  digits(date.month(), 2);
  *p++ = '-';
  digits(date.day(), 2);
  *p++ = 'T';
  digits(v.hour(), 2);
  *p++ = ':';
  digits(v.minute(), 2);
  *p++ = ':';
  digits(v.second(), 2);
  const std::uint32_t nanos = v.nanos();
  if (nanos != 0) {
    *p++ = '.';
    if (nanos % 1'000'000 == 0) digits(nanos / 1'000'000, 3);
    else if (nanos % 1'000 == 0) digits(nanos / 1'000, 6);
    else digits(nanos, 9);
  }
  *p++ = 'Z';
  *p++ = '"';
  out.append(text, p);
}

}  // namespace

std::string describe(const Tree& value) {
  namespace found = tavo_core::json_found;
  switch (value.type()) {
    case Tree::value_t::null: return found::describe(nullptr);
    case Tree::value_t::boolean: return found::describe(value.get<bool>());
    case Tree::value_t::number_integer: return found::describe(value.get<std::int64_t>());
    case Tree::value_t::number_unsigned: return found::describe(value.get<std::uint64_t>());
    case Tree::value_t::number_float: return found::describe(value.get<double>());
    case Tree::value_t::string: return found::describe(std::string_view(value.get_ref<const std::string&>()));
    case Tree::value_t::array: return found::describe(found::Sequence{});
    case Tree::value_t::object: return found::describe(found::Map{});
    case Tree::value_t::binary: return "byte array";
    case Tree::value_t::discarded: break;
  }
  return "value";
}

tavo_core::Err<DecodeError> wrong_type(const Tree& value, std::string_view expected) {
  // A value beyond the reader's depth that a record decodes after all (the reader kept a marker).
  if (tavo_core::json_reader::is_too_deep(value)) return tavo_core::err(DecodeError{"recursion limit exceeded"});
  return tavo_core::err(DecodeError{"invalid type: " + describe(value) + ", expected " + std::string(expected)});
}

tavo_core::Err<DecodeError> invalid_length(std::size_t found, std::string_view name, std::size_t fields) {
  return tavo_core::err(DecodeError{"invalid length " + std::to_string(found) + ", expected struct " + std::string(name) +
                                    " with " + std::to_string(fields) + " elements"});
}

Decoded<bool> read_flag(const Tree& value) {
  if (!value.is_boolean()) return wrong_type(value, "a boolean");
  return value.get<bool>();
}

Decoded<std::int32_t> read_whole(const Tree& value) { return read_integer<std::int32_t>(value); }

Decoded<std::int64_t> read_int64(const Tree& value) { return read_integer<std::int64_t>(value); }

Decoded<double> read_decimal(const Tree& value) {
  if (!value.is_number()) return wrong_type(value, "f64");
  const double out = value.get<double>();
  if (!std::isfinite(out)) return tavo_core::err(DecodeError{"invalid value: " + describe(value) + ", expected a finite f64"});
  return out;
}

Decoded<std::string> read_text(const Tree& value) {
  if (!value.is_string()) return wrong_type(value, "a string");
  return value.get<std::string>();
}

Decoded<std::optional<std::string>> read_optional_text(const Tree& value) { return read_nullable(value, read_text); }

Decoded<std::vector<std::int32_t>> read_whole_list(const Tree& value) { return read_list<std::int32_t>(value, read_whole); }

Decoded<std::vector<std::string>> read_text_list(const Tree& value) { return read_list<std::string>(value, read_text); }

Decoded<std::map<std::string, std::string>> read_text_map(const Tree& value) { return read_map<std::string>(value, read_text); }

Decoded<std::map<std::string, std::int64_t>> read_count_map(const Tree& value) {
  return read_map<std::int64_t>(value, read_int64);
}

Kind<std::string> text() {
  return Kind<std::string>{read_text, [](const std::string& v) { return Json(v); },
                           [](std::string& out, const std::string& v) { append_text(out, v); }, "string"};
}

Kind<bool> flag() {
  return Kind<bool>{read_flag, [](const bool& v) { return Json(v); },
                    [](std::string& out, const bool& v) { out += v ? "true" : "false"; }, "boolean"};
}

namespace {

// Any JSON number, one beyond a double's range too (the reader makes it an infinity).
Decoded<double> read_any_number(const Tree& value) {
  if (!value.is_number()) return wrong_type(value, "f64");
  return value.get<double>();
}

}  // namespace

Kind<double> decimal() {
  return Kind<double>{read_any_number, [](const double& v) { return number_json(v); },
                      [](std::string& out, const double& v) { append_number(out, v); }, "number"};
}

Kind<double> sent_decimal() {
  return Kind<double>{[](const Tree& value) -> Decoded<double> {
                        if (value.is_null()) return std::nan("");
                        return read_any_number(value);
                      },
                      [](const double& v) { return number_json(v); },
                      [](std::string& out, const double& v) { append_number(out, v); }, "number"};
}

Kind<std::int32_t> int32() { return integer_kind<std::int32_t>(); }
Kind<std::int64_t> int64() { return integer_kind<std::int64_t>(); }
Kind<std::uint8_t> uint8() { return integer_kind<std::uint8_t>(); }
Kind<std::uint16_t> uint16() { return integer_kind<std::uint16_t>(); }
Kind<std::uint32_t> uint32() { return integer_kind<std::uint32_t>(); }
Kind<std::uint64_t> uint64() { return integer_kind<std::uint64_t>(); }

Kind<tavo_core::Instant> instant() {
  return Kind<tavo_core::Instant>{
      [](const Tree& value) -> Decoded<tavo_core::Instant> {
        if (!value.is_string()) return wrong_type(value, "an RFC 3339 formatted date and time string");
        auto read = state::read_rfc3339(value.get_ref<const std::string&>());
        if (!read) return tavo_core::err(DecodeError{std::move(read).error()});
        return *read;
      },
      [](const tavo_core::Instant& v) { return Json(tavo_core::format_rfc3339_utc(v)); },
      [](std::string& out, const tavo_core::Instant& v) { append_instant(out, v); }, "string"};
}

Kind<tavo_core::Date> day() {
  return Kind<tavo_core::Date>{
      [](const Tree& value) -> Decoded<tavo_core::Date> {
        if (!value.is_string()) return wrong_type(value, "a formatted date string");
        auto read = state::read_iso_date(value.get_ref<const std::string&>());
        if (!read) return tavo_core::err(DecodeError{std::move(read).error()});
        return *read;
      },
      [](const tavo_core::Date& v) { return Json(tavo_core::format_iso_date(v)); },
      [](std::string& out, const tavo_core::Date& v) { append_text(out, tavo_core::format_iso_date(v)); }, "string"};
}

Kind<std::map<std::string, std::string>> text_map() {
  return Kind<std::map<std::string, std::string>>{
      read_text_map, [](const std::map<std::string, std::string>& v) { return map_json(v); }, nullptr, "Record<string, string>"};
}

Kind<Json> any_json() {
  return Kind<Json>{[](const Tree& value) -> Decoded<Json> { return Json(value); }, [](const Json& v) { return v; }, nullptr, "unknown"};
}

std::string ts_optional(std::string_view inner) { return std::string(inner) + " | null"; }

std::string ts_list(std::string_view inner) {
  if (inner.find(' ') == std::string_view::npos) return std::string(inner) + "[]";
  return "(" + std::string(inner) + ")[]";
}

std::string ts_interface(std::string_view name, std::span<const TsField> fields) {
  std::string out = "export interface " + std::string(name) + " {\n";
  for (const auto& f : fields) {
    out += "  ";
    out.append(f.key);
    out += f.may_be_absent ? "?: " : ": ";
    out.append(f.ts);
    out += ";\n";
  }
  out += "}\n";
  return out;
}

std::string ts_union(std::span<const std::string_view> texts) {
  std::string out;
  for (const auto text : texts) {
    if (!out.empty()) out += " | ";
    out += '\'';
    out.append(text);
    out += '\'';
  }
  return out;
}

std::string compact(const Json& value) { return tavo_core::json_writer::to_text(value); }

void append_compact(std::string& out, const Json& value) { tavo_core::json_writer::append_value(out, value, {}); }

void append_text(std::string& out, std::string_view text) { tavo_core::json_writer::append_string(out, text); }

void append_number(std::string& out, double value) { tavo_core::json_writer::append_double(out, value); }

Json number_json(double value) {
  if (!std::isfinite(value)) return Json(nullptr);
  return Json(value);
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

namespace tavo_app {

std::string json_kind(const tavo_core::lenient::Tree& value) { return json_fields::describe(value); }

}  // namespace tavo_app
