#include "json/json_document.hpp"

#include "tavo_app/json/json_file.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::json_document {
namespace {

// The file's own extension replaced by "json.tmp" (settings.json.tmp beside settings.json):
// one fixed name, so a save cut off by the end of the process leaves at most that one file,
// which the next save overwrites.
const tavo_core::file_io::AtomicWrite kSave{
    .temporary_name = [](const std::string& file_name) {
      return std::filesystem::path(file_name).replace_extension("json.tmp").string();
    },
};

}  // namespace

std::optional<tavo_core::lenient::Tree> read(const std::filesystem::path& path, std::string_view log_target) {
  auto file = files::read_text_file(path);
  std::string why;
  switch (file.kind) {
    case files::FileText::Kind::text:
      if (auto parsed = tavo_core::lenient::parse_logged(file.bytes)) return parsed;
      why = "is not a JSON document";
      break;
    case files::FileText::Kind::absent: return std::nullopt;
    case files::FileText::Kind::unreadable: why = "cannot be read (" + file.error.message() + ")"; break;
    case files::FileText::Kind::not_utf8: why = "is not UTF-8 text"; break;
  }
  // The defaults will be saved over this path sooner or later; keep what the user had.
  auto aside = files::move_aside_unreadable(path, tavo_core::Instant::now());
  if (aside) {
    tavo_core::log::warn(log_target, "{} {}; moved it to {} and using defaults", path.string(), why, aside->string());
  } else {
    tavo_core::log::error(log_target, "{} {} and could not be moved aside ({}); using defaults", path.string(), why,
                          aside.error().message());
  }
  return std::nullopt;
}

tavo_core::Result<void, tavo_core::SettingsFileError> save(const nlohmann::ordered_json& document,
                                                          const std::filesystem::path& path) {
  using tavo_core::SettingsFileError;
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return tavo_core::err(SettingsFileError::io(ec));
  }
  auto text = files::json_file_text(document);
  if (!text) return tavo_core::err(SettingsFileError::json(text.error()));
  if (auto written = tavo_core::file_io::write_atomically(path, *text, kSave); !written) {
    return tavo_core::err(SettingsFileError::io(written.error()));
  }
  return tavo_core::ok;
}

}  // namespace tavo_app::json_document
