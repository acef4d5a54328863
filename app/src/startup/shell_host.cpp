#include "startup/shell_host.hpp"

#include <nlohmann/json.hpp>

#include "tavo_core/json_writer.hpp"

namespace tavo_app::startup {

tavo_core::Result<void, std::string> ShellHost::emit_to_all(std::string_view event,
                                                            const nlohmann::ordered_json& payload) {
  auto main = main_thread();
  if (!main) return tavo_core::err(std::string("the shell is not running"));
  return main->emit(event, tavo_core::json_writer::to_text(payload));
}

tavo_core::Result<void, std::string> ShellHost::emit_text_to_all(std::string_view event, std::string payload) {
  auto main = main_thread();
  if (!main) return tavo_core::err(std::string("the shell is not running"));
  return main->emit(event, std::move(payload));
}

tavo_core::Result<void, std::string> ShellHost::emit_to(std::string_view label, std::string_view event,
                                                       std::string payload) {
  auto main = main_thread();
  if (!main) return tavo_core::err(std::string("the shell is not running"));
  return main->emit_to(label, event, std::move(payload));
}

void ShellHost::request_exit(int code) {
  if (auto main = main_thread()) (void)main->request_exit(code);
}

tavo_core::Result<void, std::string> ShellHost::post_to_main(std::function<void(tavo_shell::App&)> work) {
  auto main = main_thread();
  if (!main) return tavo_core::err(std::string("the shell is not running"));
  return main->post(std::move(work));
}

bool ShellHost::on_main_thread() const {
  auto main = main_thread();
  return main && main->on_main_thread();
}

}  // namespace tavo_app::startup
