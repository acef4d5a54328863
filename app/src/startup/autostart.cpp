#include "tavo_app/startup/autostart.hpp"

#include "tavo_app/process/variant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/autostart.hpp"

namespace tavo_app::surface {

namespace {

class ShellAutostart final : public AutostartFacility {
 public:
  explicit ShellAutostart(std::shared_ptr<const tavo_shell::autostart::Autostart> entry) : entry_(std::move(entry)) {}

  tavo_core::Result<void, std::string> enable() override {
    if (auto done = entry_->enable(); !done) return tavo_core::err(done.error().message());
    return {};
  }
  tavo_core::Result<void, std::string> disable() override {
    if (auto done = entry_->disable(); !done) return tavo_core::err(done.error().message());
    return {};
  }
  tavo_core::Result<bool, std::string> is_enabled() const override { return entry_->is_enabled(); }

 private:
  std::shared_ptr<const tavo_shell::autostart::Autostart> entry_;
};

}  // namespace

std::shared_ptr<AutostartFacility> shell_autostart(std::shared_ptr<const tavo_shell::autostart::Autostart> entry) {
  if (!entry) return nullptr;
  return std::make_shared<ShellAutostart>(std::move(entry));
}

bool autostart_enabled(const AutostartFacility* facility) {
  if (variant::is_test_build() || !facility) return false;
  auto enabled = facility->is_enabled();
  return enabled && *enabled;
}

bool set_autostart(AutostartFacility* facility, bool enabled) {
  if (variant::is_test_build() || !facility) return false;
  auto switched = enabled ? facility->enable() : facility->disable();
  if (!switched) {
    tavo_core::log::warn(kAutostartLogTarget, "launch at login ({}): {}", enabled ? "true" : "false", switched.error());
  }
  return autostart_enabled(facility);
}

}  // namespace tavo_app::surface
