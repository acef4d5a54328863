#include "tavo_app/files/json_file.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "json_escape.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/move_aside.hpp"
#include "tavo_core/number_text.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::files {

namespace {

using Json = nlohmann::ordered_json;

bool append_value(std::string& out, const Json& value, std::size_t depth, std::string& error) {
  auto newline = [&](std::size_t level) {
    out += '\n';
    out.append(level * 2, ' ');
  };
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return true;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer: out += fmt::format("{}", value.get<std::int64_t>()); return true;
    case Json::value_t::number_unsigned: out += fmt::format("{}", value.get<std::uint64_t>()); return true;
    case Json::value_t::number_float: tavo_core::append_shortest_double(out, value.get<double>()); return true;
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (!tavo_core::unicode::is_valid_utf8(text)) {
        error = "a string is not valid UTF-8";
        return false;
      }
      json_escape::append_string(out, text);
      return true;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return true;
      }
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        if (!append_value(out, item, depth + 1, error)) return false;
      }
      newline(depth);
      out += ']';
      return true;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return true;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        if (!tavo_core::unicode::is_valid_utf8(key)) {
          error = "a key is not valid UTF-8";
          return false;
        }
        json_escape::append_string(out, key);
        out += ": ";
        if (!append_value(out, item, depth + 1, error)) return false;
      }
      newline(depth);
      out += '}';
      return true;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
  }
  error = "a value has no JSON form";
  return false;
}

}  // namespace

tavo_core::Result<std::string, std::string> json_file_text(const Json& document) {
  std::string out;
  std::string error;
  if (!append_value(out, document, 0, error)) return tavo_core::err(std::move(error));
  return out;
}

FileText read_text_file(const std::filesystem::path& path) {
  auto read = tavo_core::file_io::read_file(path);
  if (!read) {
    const int code = read.error().value();
    if (code == ENOENT || code == ENOTDIR || code == EISDIR) return FileText{};
    return FileText{FileText::Kind::unreadable, {}, read.error()};
  }
  std::string bytes = std::move(read).value();
  const auto kind = tavo_core::unicode::is_valid_utf8(bytes) ? FileText::Kind::text : FileText::Kind::not_utf8;
  return FileText{kind, std::move(bytes), {}};
}

tavo_core::Result<std::filesystem::path, std::error_code> move_aside_unreadable(const std::filesystem::path& path,
                                                                             const tavo_core::Instant& now) {
  const auto date = now.date();
  const std::string base = fmt::format("{}.unreadable-{:04}{:02}{:02}T{:02}{:02}{:02}Z", path.filename().string(),
                                       date.year(), date.month(), date.day(), now.hour(), now.minute(), now.second());
  const tavo_core::file_io::AsideFile file{path, ""};
  auto moved = tavo_core::file_io::move_aside({&file, 1}, path.parent_path() / base);
  if (!moved) return tavo_core::err(moved.error());
  if (!*moved) return tavo_core::err(std::make_error_code(std::errc::no_such_file_or_directory));
  return **moved;
}

}  // namespace tavo_app::files
