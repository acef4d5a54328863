#include "tavo_shell/plugins/notification.hpp"

#include <libnotify/notify.h>

#include "json_args.hpp"

namespace tavo_shell::notification {

tavo_core::Result<void, std::string> show(const Notice& notice) {
  if (!notify_is_initted()) return tavo_core::err(std::string("notifications are not set up"));
  NotifyNotification* n = notify_notification_new(notice.title.c_str(), notice.body.empty() ? nullptr : notice.body.c_str(),
                                                   notice.icon.empty() ? nullptr : notice.icon.c_str());
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!shown) {
    std::string message = error ? error->message : "the notification service did not answer";
    g_clear_error(&error);
    return tavo_core::err(message);
  }
  return {};
}

NotificationPlugin::~NotificationPlugin() {
  if (initialised_) notify_uninit();
}

void NotificationPlugin::on_setup(App&) { initialised_ = notify_init(app_name_.c_str()) != FALSE; }

void NotificationPlugin::handle(App& app, const ShellCall& call, ReplyPtr reply) {
  const std::string& op = call.operation;
  if (op == "is_permission_granted") {
    reply->resolve("true");
  } else if (op == "request_permission" || op == "permission_state" || op == "check_permissions") {
    reply->resolve("\"granted\"");
  } else if (op == "notify" || op == "show") {
    const auto args = parse_args(call.args_json);
    // Either {title, body} or {options: {title, body}}.
    const auto& options = args.contains("options") && args["options"].is_object() ? args["options"] : args;
    auto shown = show(Notice{text_of(options, "title"), text_of(options, "body"), text_of(options, "icon")});
    if (!shown) reply->reject(shown.error());
    else reply->resolve("null");
  } else {
    Plugin::handle(app, call, std::move(reply));
  }
}

}  // namespace tavo_shell::notification
