#pragma once
// The phone companion's texts on the desktop side: the name it shows for this computer and the
// text of a session's end.

#include <optional>
#include <string>
#include <variant>

namespace tavo_app::services {

// The phone companion's rule for the name it shows of a computer (given the host name, or
// none when there is no usable one); the companion provides it.
class DesktopNaming {
 public:
  virtual ~DesktopNaming() = default;
  virtual std::string desktop_label(const std::optional<std::string>& host_name) const = 0;
};

// The name the phone companion shows for this computer: its host name, when the system gives
// one that is valid text, through the companion's naming rule.
std::string companion_desktop_name(const DesktopNaming& naming);

// How a companion session ended with an error: the companion protocol's error (its own text),
// refused by the desktop, or a failure of the local storage.
struct CompanionProtocolError {
  std::string text;
};
struct RefusedByDesktop {
  std::string reason;
};
struct LocalStorageError {
  std::string error;
};
using CompanionSessionError = std::variant<CompanionProtocolError, RefusedByDesktop, LocalStorageError>;

// The text of the log line "companion session ended: {error}".
std::string companion_session_error_text(const CompanionSessionError& error);

}  // namespace tavo_app::services
