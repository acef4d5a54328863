#include "tavo_app/dialogs/file_dialog.hpp"

#include <future>
#include <memory>
#include <system_error>

#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/surface/dialog_parent.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_reports/save_dialog.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/plugins/dialog.hpp"

namespace tavo_app::dialogs {

namespace {

using Chosen = std::optional<std::filesystem::path>;

// The panel stays while a dialog it may sit under is open; the count goes back down however
// the dialog ends.
class ModalHold {
 public:
  explicit ModalHold(std::shared_ptr<surface::Surface> surface) : surface_(std::move(surface)) { send(+1); }
  ~ModalHold() { send(-1); }
  ModalHold(const ModalHold&) = delete;
  ModalHold& operator=(const ModalHold&) = delete;

 private:
  void send(int amount) {
    if (!surface_) return;
    surface::PanelEvent event;
    event.kind = surface::PanelEvent::Kind::Modal;
    event.amount = amount;
    surface_->dispatch_panel(event);
  }
  std::shared_ptr<surface::Surface> surface_;
};

tavo_shell::dialog::FileDialog shell_dialog(const FileDialogOptions& options) {
  tavo_shell::dialog::FileDialog request;
  switch (options.kind) {
    case FileDialogKind::Save: request.mode = tavo_shell::dialog::FileDialog::Mode::save_file; break;
    case FileDialogKind::OpenFile: request.mode = tavo_shell::dialog::FileDialog::Mode::open_file; break;
    case FileDialogKind::PickFolder: request.mode = tavo_shell::dialog::FileDialog::Mode::select_folder; break;
  }
  request.title = options.title;
  request.folder = options.default_folder;
  request.file_name = options.default_name.value_or("");
  if (options.filter) {
    tavo_shell::dialog::FileFilter filter{options.filter->name, {}};
    for (const auto& extension : options.filter->extensions) filter.patterns.push_back(extension_pattern(extension));
    request.filters.push_back(std::move(filter));
  }
  return request;
}

}  // namespace

std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower < 'a' || lower > 'z') {
      pattern += c;
      continue;
    }
    pattern += {'[', lower, static_cast<char>(lower - 'a' + 'A'), ']'};
  }
  return pattern;
}

FileDialogOptions file_dialog_options(FileDialogKind kind, std::string title, std::optional<FileDialogFilter> filter) {
  FileDialogOptions options;
  options.kind = kind;
  options.title = std::move(title);
  options.filter = std::move(filter);
  return options;
}

std::string dialog_parent_window(const tavo_shell::App& app, std::optional<std::string_view> label) {
  if (!label) return surface::dialog_parent_window(app, false);
  return app.is_visible(*label).value_or(false) ? std::string(*label) : std::string();
}

std::optional<std::filesystem::path> show_file_dialog(shell::ShellControl& shell, std::optional<std::string_view> parent,
                                                      const FileDialogOptions& options) {
  // The main thread would wait for itself.
  if (shell.on_main_thread()) return std::nullopt;
  ModalHold hold(shell.surface());
  auto answer = std::make_shared<std::promise<Chosen>>();
  auto future = answer->get_future();
  auto request = shell_dialog(options);
  std::optional<std::string> label = parent ? std::optional<std::string>(std::string(*parent)) : std::nullopt;
  auto posted = shell.post_to_main([answer, request = std::move(request), label](tavo_shell::App& app) mutable {
    request.parent = dialog_parent_window(app, label);
    tavo_shell::dialog::pick(app, request, [answer](Chosen chosen) { answer->set_value(std::move(chosen)); });
  });
  if (!posted) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {  // dropped unanswered with the shell
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> save_start_folder() {
  // A Documents folder that points nowhere (a removed or unmounted place) is no start.
  std::error_code ec;
  if (auto documents = tavo_reports::save_dialog::xdg_documents_folder();
      documents && std::filesystem::is_directory(*documents, ec)) {
    return documents;
  }
  return tavo_reports::save_dialog::home_from_environment();
}

std::optional<std::filesystem::path> pick_save_location(shell::ShellControl& shell,
                                                        std::optional<std::string_view> parent, std::string title,
                                                        std::string file_name,
                                                        std::optional<FileDialogFilter> filter) {
  auto options = file_dialog_options(FileDialogKind::Save, std::move(title), std::move(filter));
  options.default_name = std::move(file_name);
  options.default_folder = save_start_folder();
  return show_file_dialog(shell, parent, options);
}

}  // namespace tavo_app::dialogs
