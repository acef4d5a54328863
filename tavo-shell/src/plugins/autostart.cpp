#include "tavo_shell/plugins/autostart.hpp"

#include <fmt/format.h>

#include "tavo_core/file_io.hpp"
#include "tavo_shell/plugins/desktop_entry.hpp"

namespace tavo_shell::autostart {

Autostart::Autostart(std::filesystem::path autostart_dir, std::string file_stem, std::string display_name,
                     std::filesystem::path program, std::vector<std::string> args)
    : file_(autostart_dir / (file_stem + ".desktop")),
      display_name_(std::move(display_name)),
      program_(std::move(program)),
      args_(std::move(args)) {}

tavo_core::Result<void, std::error_code> Autostart::enable() const {
  desktop_entry::Entry entry;
  entry.name = display_name_;
  entry.exec = program_;
  entry.args = args_;
  entry.no_display = true;
  std::string text = desktop_entry::render(entry);
  text += "X-GNOME-Autostart-enabled=true\n";
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return tavo_core::err(ec);
  return tavo_core::file_io::write_atomically(file_, text);
}

tavo_core::Result<void, std::error_code> Autostart::disable() const {
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  if (ec) return tavo_core::err(ec);
  return {};
}

bool Autostart::is_enabled() const {
  auto text = tavo_core::file_io::read_file(file_);
  return text && desktop_entry::starts_at_login(*text);
}

void AutostartPlugin::handle(App& app, const ShellCall& call, ReplyPtr reply) {
  if (call.operation == "is_enabled") {
    reply->resolve(autostart_.is_enabled() ? "true" : "false");
    return;
  }
  if (call.operation == "enable" || call.operation == "disable") {
    auto result = call.operation == "enable" ? autostart_.enable() : autostart_.disable();
    if (!result) reply->reject(result.error().message());
    else reply->resolve("null");
    return;
  }
  Plugin::handle(app, call, std::move(reply));
}

}  // namespace tavo_shell::autostart
