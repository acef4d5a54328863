#pragma once
// Desktop notifications through libnotify (the notification service on the session bus).

#include <string>

#include "tavo_core/result.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_shell::notification {

struct Notice {
  std::string title;
  std::string body;
  std::string icon;  // icon name or path; empty for none
};

// Shows the notice; fails with the service's message when no service answers.
tavo_core::Result<void, std::string> show(const Notice& notice);

// Shell operations of the group "notification": notify/show {title, body, icon},
// is_permission_granted (true), request_permission and permission_state ("granted").
class NotificationPlugin : public Plugin {
 public:
  explicit NotificationPlugin(std::string app_name) : app_name_(std::move(app_name)) {}
  ~NotificationPlugin() override;
  std::string_view name() const override { return "notification"; }
  std::string_view command_group() const override { return "notification"; }
  void on_setup(App& app) override;
  void handle(App& app, const ShellCall& call, ReplyPtr reply) override;

 private:
  std::string app_name_;
  bool initialised_ = false;
};

}  // namespace tavo_shell::notification
