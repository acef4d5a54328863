#include "tavo_app/shell/app_handle.hpp"

#include <nlohmann/json.hpp>

#include "tavo_app/shell/shell_control.hpp"

namespace tavo_app::shell {

tavo_core::Result<void, std::string> AppHandle::emit_text_to_all(std::string_view event, std::string payload) {
  auto value = nlohmann::ordered_json::parse(payload, nullptr, false);
  if (value.is_discarded()) return tavo_core::err(std::string("the payload is not JSON text"));
  return emit_to_all(event, value);
}

tavo_core::Result<void, std::string> AppHandle::emit_to(std::string_view, std::string_view, std::string) {
  return tavo_core::err(std::string("the shell is not running"));
}

tavo_core::Result<void, std::string> ShellControl::post_to_main(std::function<void(tavo_shell::App&)>) {
  return tavo_core::err(std::string("the shell is not running"));
}

}  // namespace tavo_app::shell
