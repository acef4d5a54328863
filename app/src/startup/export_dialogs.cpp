#include "startup/export_dialogs.hpp"

#include <future>
#include <string>

#include "tavo_app/surface/surface.hpp"
#include "tavo_shell/app.hpp"
#include "tavo_shell/plugins/dialog.hpp"

namespace tavo_app::startup {

namespace {

// Runs the work on the main thread and waits for the value it hands to its promise; `absent`
// when the shell refuses the work or drops it unrun at its end.
template <class T, class Work>
T on_main_thread(const std::weak_ptr<ShellHost>& weak, T absent, Work work) {
  const auto host = weak.lock();
  const auto main = host ? host->main_thread() : nullptr;
  if (!main || main->on_main_thread()) return absent;
  auto answer = std::make_shared<std::promise<T>>();
  auto future = answer->get_future();
  if (!main->post([answer, work = std::move(work)](tavo_shell::App& app) mutable { work(app, answer); })) {
    return absent;
  }
  try {
    return future.get();
  } catch (const std::future_error&) {  // the work was dropped with the shell
    return absent;
  }
}

}  // namespace

tavo_reports::save_dialog::DialogAnswer ShellExportDialogs::show_save_dialog(
    const tavo_reports::save_dialog::SaveRequest& request) {
  tavo_shell::dialog::FileDialog spec;
  spec.mode = tavo_shell::dialog::FileDialog::Mode::save_file;
  spec.title = request.title;
  spec.parent = request.parent.value_or("");
  spec.folder = request.folder;
  spec.file_name = request.file_name;
  tavo_shell::dialog::FileFilter filter{request.filter.name, {}};
  for (const auto& extension : request.filter.extensions) filter.patterns.push_back("*." + extension);
  spec.filters.push_back(std::move(filter));

  using Answer = tavo_reports::save_dialog::DialogAnswer;
  return on_main_thread<Answer>(host_, std::nullopt, [spec](tavo_shell::App& app, auto answer) {
    tavo_shell::dialog::pick(app, spec, [answer](std::optional<std::filesystem::path> chosen) {
      answer->set_value(chosen ? Answer(std::move(*chosen)) : Answer());
    });
  });
}

bool ShellExportDialogs::surfaces_ready() {
  const auto host = host_.lock();
  return host && host->surface() != nullptr;
}

void ShellExportDialogs::modal_dialogs(int delta) {
  const auto host = host_.lock();
  const auto surface = host ? host->surface() : nullptr;
  if (!surface) return;
  surface::PanelEvent event;
  event.kind = surface::PanelEvent::Kind::Modal;
  event.amount = delta;
  surface->dispatch_panel(event);
}

bool ShellExportDialogs::window_visible(std::string_view label) {
  return on_main_thread<bool>(host_, false, [label = std::string(label)](tavo_shell::App& app, auto answer) {
    answer->set_value(app.is_visible(label).value_or(false));
  });
}

std::optional<std::filesystem::path> ShellExportDialogs::documents_folder() {
  return tavo_reports::save_dialog::xdg_documents_folder();
}

std::optional<std::filesystem::path> ShellExportDialogs::home_folder() {
  return tavo_reports::save_dialog::home_from_environment();
}

}  // namespace tavo_app::startup
