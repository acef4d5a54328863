#include "tavo_reports/save_dialog.hpp"

#include <cstdlib>

#include "tavo_core/calc/links.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_reports::save_dialog {
namespace {

// Gives the panel's hold back when the prompt ends, whatever the answer.
class PanelHold {
 public:
  PanelHold(ExportDialogHost& host, bool hold) : host_(hold ? &host : nullptr) {
    if (host_) host_->modal_dialogs(+1);
  }
  ~PanelHold() {
    if (host_) host_->modal_dialogs(-1);
  }
  PanelHold(const PanelHold&) = delete;
  PanelHold& operator=(const PanelHold&) = delete;

 private:
  ExportDialogHost* host_;
};

}  // namespace

std::optional<std::filesystem::path> xdg_documents_folder() {
  const auto done = tavo_core::child_process::run({"xdg-user-dir", "DOCUMENTS"});
  if (!done.has_value() || done->exit_code != 0) return std::nullopt;
  std::string_view text = done->output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || text.front() != '/') return std::nullopt;
  return std::filesystem::path(text);
}

std::optional<std::filesystem::path> home_from_environment() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home);
}

std::optional<std::filesystem::path> local_path_of(std::string_view url) {
  const auto parts = tavo_core::calc::links::parse_url_parts(url);
  if (!parts || tavo_core::unicode::ascii_lower(parts->scheme) != "file") return std::nullopt;
  if (!parts->host.empty() && tavo_core::unicode::ascii_lower(parts->host) != "localhost") return std::nullopt;
  if (parts->path.empty()) return std::nullopt;
  return std::filesystem::path(parts->path);
}

std::optional<std::filesystem::path> ask_save_path(ExportDialogHost& host, std::optional<std::string_view> surface,
                                                   std::string title, std::string file_name, FileFilter filter) {
  const std::string label(surface.value_or("panel"));
  const PanelHold hold(host, !surface.has_value() && host.surfaces_ready());

  SaveRequest request;
  request.title = std::move(title);
  request.file_name = std::move(file_name);
  request.filter = std::move(filter);
  request.folder = host.documents_folder();
  if (!request.folder) request.folder = host.home_folder();
  if (host.window_visible(label)) request.parent = label;

  const DialogAnswer answer = host.show_save_dialog(request);
  if (!answer) return std::nullopt;
  if (const auto* path = std::get_if<std::filesystem::path>(&*answer)) return *path;
  return local_path_of(std::get<std::string>(*answer));
}

tavo_core::Result<std::optional<std::filesystem::path>, std::error_code> save_export(
    ExportDialogHost& host, std::optional<std::string_view> surface, std::string title, std::string file_name,
    FileFilter filter, std::string_view bytes) {
  auto path = ask_save_path(host, surface, std::move(title), std::move(file_name), std::move(filter));
  if (!path) return std::optional<std::filesystem::path>{};
  if (auto written = tavo_core::file_io::write_file_atomically(*path, bytes); !written.has_value()) {
    return tavo_core::err(written.error());
  }
  return path;
}

}  // namespace tavo_reports::save_dialog
