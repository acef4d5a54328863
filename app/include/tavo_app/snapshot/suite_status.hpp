#pragma once
// The suite facts of the snapshot (which sibling applications are installed, which AI tools'
// hooks are broken), worked out at most once per interval and served from a cache between.

#include <chrono>
#include <functional>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/persisted/runtime_sections.hpp"

namespace tavo_app::snapshot {

// What the evaluation looks at: files and folders only, no network.
class SuiteProbes {
 public:
  virtual ~SuiteProbes() = default;
  // The suite's container folder, none when it cannot be found.
  virtual std::optional<std::filesystem::path> container_dir() const = 0;
  virtual bool pelu_installed(const std::filesystem::path& container) const = 0;
  virtual bool ranvo_installed(const std::filesystem::path& container) const = 0;
  // Whether the tool's hook set-up reports an error (agent session tracking).
  virtual bool hook_broken(ipc::AgentTool tool) const = 0;
};

// Container from the state when it holds one, else the suite's default lookup; installed
// checks through the application registry. The hook check is agent tracking's.
class RegistrySuiteProbes : public SuiteProbes {
 public:
  using HookCheck = std::function<bool(ipc::AgentTool)>;
  RegistrySuiteProbes(std::optional<std::filesystem::path> state_container, HookCheck hook_check);
  std::optional<std::filesystem::path> container_dir() const override;
  bool pelu_installed(const std::filesystem::path& container) const override;
  bool ranvo_installed(const std::filesystem::path& container) const override;
  bool hook_broken(ipc::AgentTool tool) const override;

 private:
  std::optional<std::filesystem::path> state_container_;
  HookCheck hook_check_;
};

class SuiteStatusCache {
 public:
  using Clock = std::chrono::steady_clock;
  // The cached value while it is younger than the interval (a clock that went back counts as
  // no time passed); otherwise evaluates under the cache's lock, so concurrent callers wait
  // for one evaluation. `ranvoSyncFailedAt` is left absent.
  ipc::SuiteStatus get(Clock::time_point now, Clock::duration interval, const SuiteProbes& probes,
                       const state::AgentTrackingFlags& tracking, bool probe_build);
  // The next get evaluates again (an agent tool was switched, so its hook state may differ).
  void invalidate();

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> evaluated_at_;
  ipc::SuiteStatus value_;
};

}  // namespace tavo_app::snapshot
