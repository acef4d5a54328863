#include "tavo_shell/plugins/dialog.hpp"

#include <gtk/gtk.h>

#include <future>

#include "../app_impl.hpp"
#include "json_args.hpp"

namespace tavo_shell::dialog {

namespace {

GtkWindow* parent_window(App& app, const std::string& label) {
  if (label.empty()) return nullptr;
  WindowState* w = app.impl().find(label);
  return w ? GTK_WINDOW(w->window) : nullptr;
}

}  // namespace

void message_answer(App& app, const MessageDialog& spec, std::function<void(DialogAnswer)> done) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (spec.kind == MessageKind::warning) type = GTK_MESSAGE_WARNING;
  if (spec.kind == MessageKind::error) type = GTK_MESSAGE_ERROR;
  const bool custom = !spec.custom_buttons.empty();
  const bool own_label = !custom && spec.buttons == Buttons::ok && !spec.ok_label.empty();
  GtkButtonsType buttons = custom || own_label ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK;
  if (!custom && spec.buttons == Buttons::ok_cancel) buttons = GTK_BUTTONS_OK_CANCEL;
  if (!custom && spec.buttons == Buttons::yes_no) buttons = GTK_BUTTONS_YES_NO;
  GtkWindow* parent = parent_window(app, spec.parent);
  GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags(0), type, buttons, "%s",
                                             spec.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  // Added as plain labels: a text like "OK_1" is no mnemonic.
  if (own_label) {
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), spec.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_button_set_use_underline(GTK_BUTTON(ok), FALSE);
  }
  // Custom buttons answer with their index (0, 1, ...), which the response handler turns
  // back into the label; GTK's own responses are all negative.
  for (std::size_t i = 0; i < spec.custom_buttons.size(); ++i) {
    GtkWidget* b = gtk_dialog_add_button(GTK_DIALOG(dialog), spec.custom_buttons[i].c_str(), static_cast<gint>(i));
    gtk_button_set_use_underline(GTK_BUTTON(b), FALSE);
  }
  if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  struct Pending {
    std::vector<std::string> labels;
    std::function<void(DialogAnswer)> done;
  };
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        if (!pending->done) return;  // GTK may report more than one response
        DialogAnswer answer;
        if (response >= 0 && static_cast<std::size_t>(response) < pending->labels.size()) {
          answer.kind = DialogAnswer::Kind::label;
          answer.label = pending->labels[static_cast<std::size_t>(response)];
        } else if (response == GTK_RESPONSE_OK) {
          answer.kind = DialogAnswer::Kind::ok;
        } else if (response == GTK_RESPONSE_YES) {
          answer.kind = DialogAnswer::Kind::yes;
        } else if (response == GTK_RESPONSE_NO) {
          answer.kind = DialogAnswer::Kind::no;
        } else if (response == GTK_RESPONSE_CANCEL) {
          answer.kind = DialogAnswer::Kind::cancel;
        }
        auto callback = std::move(pending->done);
        pending->done = nullptr;
        gtk_widget_destroy(GTK_WIDGET(d));
        callback(std::move(answer));
      }),
      new Pending{spec.custom_buttons, std::move(done)},
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

void message(App& app, const MessageDialog& spec, std::function<void(bool)> done) {
  message_answer(app, spec, [done = std::move(done)](DialogAnswer answer) {
    done(answer.kind == DialogAnswer::Kind::ok || answer.kind == DialogAnswer::Kind::yes);
  });
}

void pick(App& app, const FileDialog& spec, std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (spec.mode == FileDialog::Mode::save_file) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  } else if (spec.mode == FileDialog::Mode::select_folder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(spec.title.c_str(), parent_window(app, spec.parent), action, accept, "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  if (spec.mode == FileDialog::Mode::save_file) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!spec.file_name.empty()) gtk_file_chooser_set_current_name(fc, spec.file_name.c_str());
  }
  if (spec.folder) gtk_file_chooser_set_current_folder(fc, spec.folder->c_str());
  for (const auto& f : spec.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(fc, filter);  // takes the filter
  }
  using Done = std::function<void(std::optional<std::filesystem::path>)>;
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        std::optional<std::filesystem::path> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
            chosen = std::filesystem::path(name);
            g_free(name);
          }
        }
        Done callback = std::move(*static_cast<Done*>(data));
        g_object_unref(d);
        callback(std::move(chosen));
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

bool message_blocking(App& app, const MessageDialog& spec) {
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  app.post([&app, spec, answer] { message(app, spec, [answer](bool accepted) { answer->set_value(accepted); }); });
  return future.get();
}

std::optional<std::filesystem::path> pick_blocking(App& app, const FileDialog& spec) {
  auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto future = answer->get_future();
  app.post([&app, spec, answer] { pick(app, spec, [answer](auto chosen) { answer->set_value(std::move(chosen)); }); });
  return future.get();
}

void DialogPlugin::handle(App& app, const ShellCall& call, ReplyPtr reply) {
  const auto args = parse_args(call.args_json);
  if (call.operation == "message") {
    MessageDialog spec;
    spec.title = text_of(args, "title");
    spec.message = text_of(args, "message");
    const std::string kind = text_of(args, "kind", "info");
    spec.kind = kind == "warning" ? MessageKind::warning : kind == "error" ? MessageKind::error : MessageKind::info;
    const std::string buttons = text_of(args, "buttons", "ok");
    spec.buttons = buttons == "okCancel" ? Buttons::ok_cancel : buttons == "yesNo" ? Buttons::yes_no : Buttons::ok;
    spec.parent = call.source.window_label;
    message(app, spec, [reply](bool accepted) { reply->resolve(accepted ? "true" : "false"); });
    return;
  }
  if (call.operation == "open" || call.operation == "save") {
    FileDialog spec;
    spec.mode = call.operation == "save" ? FileDialog::Mode::save_file
                : args.value("directory", false) ? FileDialog::Mode::select_folder
                                                 : FileDialog::Mode::open_file;
    spec.title = text_of(args, "title");
    spec.parent = call.source.window_label;
    const std::filesystem::path default_path = text_of(args, "defaultPath");
    if (!default_path.empty()) {
      if (spec.mode == FileDialog::Mode::save_file) {
        spec.file_name = default_path.filename().string();
        if (default_path.has_parent_path()) spec.folder = default_path.parent_path();
      } else {
        spec.folder = default_path;
      }
    }
    if (auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
      for (const auto& f : *filters) {
        if (!f.is_object()) continue;
        FileFilter filter{text_of(f, "name"), {}};
        if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
          for (const auto& e : *ext)
            if (e.is_string()) filter.patterns.push_back("*." + e.get<std::string>());
        spec.filters.push_back(std::move(filter));
      }
    }
    pick(app, spec, [reply](std::optional<std::filesystem::path> chosen) {
      reply->resolve(chosen ? json_string(chosen->string()) : "null");
    });
    return;
  }
  Plugin::handle(app, call, std::move(reply));
}

}  // namespace tavo_shell::dialog
