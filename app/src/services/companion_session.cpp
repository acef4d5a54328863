#include "tavo_app/services/companion_session.hpp"

#include <unistd.h>

#include <array>
#include <climits>

#include "tavo_core/unicode.hpp"

namespace tavo_app::services {

namespace {

// The host name the system gives, when it is valid text.
std::optional<std::string> host_name() {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (::gethostname(buffer.data(), buffer.size()) != 0) return std::nullopt;
  buffer.back() = '\0';
  std::string name(buffer.data());
  if (!tavo_core::unicode::is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace

std::string companion_desktop_name(const DesktopNaming& naming) { return naming.desktop_label(host_name()); }

std::string companion_session_error_text(const CompanionSessionError& error) {
  struct Text {
    std::string operator()(const CompanionProtocolError& e) const { return e.text; }
    std::string operator()(const RefusedByDesktop& e) const { return "refused by the desktop: " + e.reason; }
    std::string operator()(const LocalStorageError& e) const { return "local storage: " + e.error; }
  };
  return std::visit(Text{}, error);
}

}  // namespace tavo_app::services
