#include "zarvo_graph/json_writer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "tavo_core/number_text.hpp"

namespace zarvo_graph {

namespace {

void write_string(std::string& out, std::string_view text, const JsonWriteOptions& options) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/':
        if (options.escape_slashes) out += '\\';
        out += '/';
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
}

template <class N>
void write_integer(std::string& out, N number) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

void line_break(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace

void write_json_value(std::string& out, const nlohmann::json& value, const JsonWriteOptions& options, int depth) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
    case Type::binary: out += "null"; return;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Type::number_unsigned: write_integer(out, value.get<std::uint64_t>()); return;
    case Type::number_integer: write_integer(out, value.get<std::int64_t>()); return;
    case Type::number_float: tavo_core::append_shortest_double(out, value.get<double>()); return;
    case Type::string: write_string(out, value.get_ref<const std::string&>(), options); return;
    case Type::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        if (options.pretty) line_break(out, depth + 1);
        write_json_value(out, element, options, depth + 1);
      }
      if (options.pretty) line_break(out, depth);
      out += ']';
      return;
    }
    case Type::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      std::vector<std::pair<std::string_view, const nlohmann::json*>> members;
      members.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &it.value());
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        if (options.pretty) line_break(out, depth + 1);
        write_string(out, key, options);
        out += options.pretty ? ": " : ":";
        write_json_value(out, *member, options, depth + 1);
      }
      if (options.pretty) line_break(out, depth);
      out += '}';
      return;
    }
  }
}

std::string json_to_string(const nlohmann::json& value, const JsonWriteOptions& options) {
  std::string out;
  write_json_value(out, value, options, 0);
  return out;
}

}  // namespace zarvo_graph
