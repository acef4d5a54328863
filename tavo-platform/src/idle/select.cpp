#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "idle/backends.hpp"
#include "tavo_core/log.hpp"
#include "tavo_platform/idle/idle.hpp"

namespace tavo_platform::idle {
namespace {

constexpr std::string_view kTarget = "tavo_platform::idle";

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

class NoIdleSource final : public IdleBackend {
 public:
  explicit NoIdleSource(std::string detail) : detail_(std::move(detail)) {}
  std::optional<double> idle_seconds() const override { return std::nullopt; }
  IdleCapability capability() const override { return {IdleBackendKind::None, false, detail_}; }

 private:
  std::string detail_;
};

std::string option_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({:?})", *text) : std::string("None");
}

}  // namespace

std::string_view debug_name(IdleBackendKind kind) {
  switch (kind) {
    case IdleBackendKind::GetLastInputInfo: return "GetLastInputInfo";
    case IdleBackendKind::CgEventSource: return "CgEventSource";
    case IdleBackendKind::X11ScreenSaver: return "X11ScreenSaver";
    case IdleBackendKind::MutterIdleMonitor: return "MutterIdleMonitor";
    case IdleBackendKind::FreedesktopScreenSaver: return "FreedesktopScreenSaver";
    case IdleBackendKind::ExtIdleNotify: return "ExtIdleNotify";
    case IdleBackendKind::Fixed: return "Fixed";
    case IdleBackendKind::None: return "None";
  }
  return "None";
}

std::string debug_text(const IdleCapability& capability) {
  return fmt::format("IdleCapability {{ backend: {}, available: {}, detail: {} }}", debug_name(capability.backend),
                     capability.available, option_text(capability.detail));
}

IdleEnvironment IdleEnvironment::current() {
  return {non_empty_env("DISPLAY"), non_empty_env("XDG_SESSION_TYPE"), non_empty_env("WAYLAND_DISPLAY"), std::nullopt};
}

std::shared_ptr<IdleBackend> no_idle_source(std::string detail) {
  return std::make_shared<NoIdleSource>(std::move(detail));
}

std::shared_ptr<IdleBackend> select_source(const IdleEnvironment& environment) {
  // Under Wayland the X server (XWayland) sees only the input its own clients get, so its
  // idle time would grow while the user works in native windows.
  const bool wayland = environment.session_type == "wayland" ||
                       (environment.wayland_display.has_value() && !environment.display.has_value());
  std::vector<std::string> tried;
  std::shared_ptr<IdleBackend> chosen;
  const auto try_mutter = [&] {
    auto mutter = open_mutter_idle_monitor(environment.session_bus_address);
    if (mutter) chosen = std::move(mutter).value();
    else tried.push_back("Mutter idle monitor: " + mutter.error());
  };
  if (wayland) {
    try_mutter();
    if (!chosen) tried.push_back("X11 screen saver: not used in a Wayland session");
  } else {
    if (environment.display) {
      auto x11 = open_x11_screensaver(*environment.display);
      if (x11) chosen = std::move(x11).value();
      else tried.push_back("X11 screen saver: " + x11.error());
    } else {
      tried.push_back("X11 screen saver: DISPLAY is not set");
    }
    if (!chosen) try_mutter();
  }
  if (!chosen) chosen = no_idle_source(fmt::format("{}", fmt::join(tried, "; ")));

  const IdleCapability capability = chosen->capability();
  tavo_core::log::info(kTarget, "idle source backend={} available={} detail={}", debug_name(capability.backend),
                       capability.available, option_text(capability.detail));
  return chosen;
}

std::shared_ptr<IdleBackend> select_source() { return select_source(IdleEnvironment::current()); }

}  // namespace tavo_platform::idle
