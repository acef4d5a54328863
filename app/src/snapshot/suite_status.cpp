#include "tavo_app/snapshot/suite_status.hpp"

#include <array>
#include <utility>

#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace tavo_app::snapshot {

RegistrySuiteProbes::RegistrySuiteProbes(std::optional<std::filesystem::path> state_container, HookCheck hook_check)
    : state_container_(std::move(state_container)), hook_check_(std::move(hook_check)) {}

std::optional<std::filesystem::path> RegistrySuiteProbes::container_dir() const {
  if (state_container_) return state_container_;
  auto found = zarvo_graph::core_store::container_dir();
  if (!found) return std::nullopt;
  return std::move(*found);
}

bool RegistrySuiteProbes::pelu_installed(const std::filesystem::path& container) const {
  return zarvo_graph::app_registry::is_installed(container, zarvo_graph::SuiteApp::Pelu);
}

bool RegistrySuiteProbes::ranvo_installed(const std::filesystem::path& container) const {
  return zarvo_graph::app_registry::is_installed(container, zarvo_graph::SuiteApp::Ranvo);
}

bool RegistrySuiteProbes::hook_broken(ipc::AgentTool tool) const { return hook_check_ && hook_check_(tool); }

ipc::SuiteStatus SuiteStatusCache::get(Clock::time_point now, Clock::duration interval, const SuiteProbes& probes,
                                       const state::AgentTrackingFlags& tracking, bool probe_build) {
  std::lock_guard lock(mutex_);
  if (evaluated_at_) {
    const auto elapsed = now < *evaluated_at_ ? Clock::duration::zero() : now - *evaluated_at_;
    if (elapsed < interval) return value_;
  }
  ipc::SuiteStatus status;
  if (const auto container = probes.container_dir()) {
    status.pelu_installed = probes.pelu_installed(*container);
    status.ranvo_installed = probes.ranvo_installed(*container);
  }
  if (!probe_build) {
    const std::array<std::pair<ipc::AgentTool, bool>, 3> tools = {{{ipc::AgentTool::claude, tracking.claude},
                                                                   {ipc::AgentTool::codex, tracking.codex},
                                                                   {ipc::AgentTool::antigravity, tracking.antigravity}}};
    for (const auto& [tool, enabled] : tools) {
      if (enabled && probes.hook_broken(tool)) status.agent_hooks_broken.push_back(tool);
    }
  }
  evaluated_at_ = now;
  value_ = status;
  return status;
}

void SuiteStatusCache::invalidate() {
  const std::lock_guard held(mutex_);
  evaluated_at_.reset();
}

}  // namespace tavo_app::snapshot
