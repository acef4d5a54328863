#include "tavo_app/json/json_file.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>

#include "tavo_core/file_io.hpp"
#include "tavo_core/move_aside.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::files {

namespace {

using Json = nlohmann::ordered_json;

// Why the document cannot be a file's text: a string or key that is not UTF-8 (the writer
// would replace its bytes), or a value JSON text cannot hold. Nothing when it can.
const char* unwritable(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return tavo_core::unicode::is_valid_utf8(value.get_ref<const std::string&>()) ? nullptr : "a string is not valid UTF-8";
    case Json::value_t::array:
      for (const auto& item : value) {
        if (const char* why = unwritable(item)) return why;
      }
      return nullptr;
    case Json::value_t::object:
      for (const auto& [key, item] : value.items()) {
        if (!tavo_core::unicode::is_valid_utf8(key)) return "a key is not valid UTF-8";
        if (const char* why = unwritable(item)) return why;
      }
      return nullptr;
    case Json::value_t::binary:
    case Json::value_t::discarded: return "a value has no JSON form";
    default: return nullptr;
  }
}

}  // namespace

tavo_core::Result<std::string, std::string> json_file_text(const Json& document) {
  if (const char* why = unwritable(document)) return tavo_core::err(std::string(why));
  return tavo_core::json_writer::to_text(document, tavo_core::json_writer::Layout{.pretty = true});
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
