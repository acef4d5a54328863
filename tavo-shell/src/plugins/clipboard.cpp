#include "tavo_shell/plugins/clipboard.hpp"

#include <gtk/gtk.h>

#include "json_args.hpp"
#include "tavo_shell/reply.hpp"

namespace tavo_shell::clipboard {

void write_text(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Keeps the text available after the program ends, where a clipboard manager runs.
  gtk_clipboard_store(clipboard);
}

void read_text(std::function<void(std::optional<std::string>)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        (*callback)(text ? std::optional<std::string>(text) : std::nullopt);
      },
      new Done(std::move(done)));
}

void ClipboardPlugin::handle(App& app, const ShellCall& call, ReplyPtr reply) {
  if (call.operation == "write_text") {
    const auto args = parse_args(call.args_json);
    write_text(text_of(args, "text"));
    reply->resolve("null");
  } else if (call.operation == "read_text") {
    read_text([reply](std::optional<std::string> text) { reply->resolve(text ? json_string(*text) : "null"); });
  } else {
    Plugin::handle(app, call, std::move(reply));
  }
}

}  // namespace tavo_shell::clipboard
