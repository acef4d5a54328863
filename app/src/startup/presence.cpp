#include "startup/presence.hpp"

#include "tavo_app/context/app_context.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app::startup {

StartupPresence announce_presence() {
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) return NotAnnounced{container.error().message()};
  auto executable = zarvo_graph::app_registry::registration_executable();
  if (!executable) return NotAnnounced{"I/O error: " + executable.error().message()};
  zarvo_graph::app_registry::AppRegistry registry(container.value());
  auto presence = registry.register_app(zarvo_graph::SuiteApp::Tavo, executable.value(),
                                        std::string(context::kVersion));
  if (presence) {
    return Announced{std::make_shared<zarvo_graph::app_registry::AppPresence>(std::move(presence).value())};
  }
  if (presence.error().kind() == zarvo_graph::GraphError::Kind::LockTimeout) return HeldElsewhere{};
  return NotAnnounced{presence.error().message()};
}

void log_presence_outcome(const StartupPresence& presence) {
  if (std::holds_alternative<Announced>(presence)) {
    tavo_core::log::info(kLogTarget, "zarvo presence announced");
  } else if (std::holds_alternative<HeldElsewhere>(presence)) {
    tavo_core::log::warn(kLogTarget, "another Tavo instance holds the zarvo presence — handing over");
  } else {
    tavo_core::log::warn(kLogTarget, "zarvo presence not announced: {}", std::get<NotAnnounced>(presence).error);
  }
}

SurfacePresence::Outcome SurfacePresence::take() {
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) {
    tavo_core::log::warn(kSurfaceLogTarget, "zarvo container unavailable, presence not announced: {}",
                         container.error().message());
    return Outcome::not_held;
  }
  auto executable = zarvo_graph::app_registry::registration_executable();
  if (!executable) {
    tavo_core::log::warn(kSurfaceLogTarget, "no executable path for the app registry: {}",
                         executable.error().message());
    return Outcome::not_held;
  }
  // Our own lock on the presence file would refuse the registration: give it up first.
  release();
  zarvo_graph::app_registry::AppRegistry registry(container.value());
  auto presence = registry.register_app(zarvo_graph::SuiteApp::Tavo, executable.value(),
                                        std::string(context::kVersion));
  if (presence) {
    presence_ = std::make_shared<zarvo_graph::app_registry::AppPresence>(std::move(presence).value());
    tavo_core::log::info(kSurfaceLogTarget, "zarvo presence announced ({})", executable.value().string());
    return Outcome::held;
  }
  if (presence.error().kind() == zarvo_graph::GraphError::Kind::LockTimeout) {
    tavo_core::log::warn(kSurfaceLogTarget, "another Tavo instance is running (zarvo presence held) — exiting");
    return Outcome::held_elsewhere;
  }
  tavo_core::log::warn(kSurfaceLogTarget, "zarvo presence not announced: {}", presence.error().message());
  return Outcome::not_held;
}

void SurfacePresence::release() { presence_.reset(); }

}  // namespace tavo_app::startup
