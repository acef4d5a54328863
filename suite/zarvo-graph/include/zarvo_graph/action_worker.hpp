#pragma once
// The action worker: takes the runs of the suite's action queue that belong to this
// application's actions, runs them through the application's handler and stores each outcome
// in its queue row, where the requester reads it. Runs queued as "pending-confirm" are first
// put to the user through the application's confirmation hook. The worker also cleans its
// application's part of the queue: runs abandoned while running, runs nobody took in time,
// finished runs older than 30 days.
//
// It is woken by the change bus (debounced), every 60 s, once at start and after each
// consent answer; its passes run on the subscription's watcher thread "zarvo-changebus".

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::core_store {
class CoreStore;
}

namespace zarvo_graph::action_worker {

// Texts stored in errorText for the requester.
inline constexpr std::string_view kAbandonedText =
    "Die Aktion wurde abgebrochen: die App wurde beendet, bevor sie fertig war.";
inline constexpr std::string_view kExpiredText =
    "Der Befehl ist verfallen: die App hat ihn nicht rechtzeitig angenommen.";
inline constexpr std::string_view kInternalErrorText = "Die Aktion ist mit einem internen Fehler abgebrochen.";
inline constexpr std::string_view kRefusedText =
    "Abgelehnt: die Aktion wurde in der App nicht erlaubt, nichts wurde ausgeführt.";

inline constexpr std::chrono::seconds kStaleAfter{900};
inline constexpr std::chrono::seconds kExpireAfter{120};
inline constexpr std::chrono::seconds kPruneAfter{2'592'000};
inline constexpr std::chrono::milliseconds kPollInterval{100};
inline constexpr std::chrono::milliseconds kDebounce{200};
inline constexpr std::chrono::seconds kRefreshInterval{60};

// Runs one action: the result JSON text (stored as resultJSON) or an error text (stored as
// errorText). Called from any thread; an escaping exception fails the run with
// kInternalErrorText.
using ActionHandler =
    std::function<tavo_core::Result<std::string, std::string>(const std::string& action_id, const std::string& params)>;

class ActionWorker;

// The question to the user about one run. The holder answers it once; dropping it unanswered
// answers no. An allowed run executes on the answering thread.
class PendingConfirmation {
 public:
  PendingConfirmation(std::string id, std::string action_id, std::string params, std::weak_ptr<ActionWorker> worker);
  PendingConfirmation(PendingConfirmation&& other) noexcept;
  PendingConfirmation& operator=(PendingConfirmation&& other) noexcept;
  PendingConfirmation(const PendingConfirmation&) = delete;
  PendingConfirmation& operator=(const PendingConfirmation&) = delete;
  ~PendingConfirmation();

  const std::string& id() const { return id_; }
  const std::string& action_id() const { return action_id_; }
  const std::string& params() const { return params_; }

  // Acts on the first call only; later calls, and calls once the worker is gone, do nothing.
  void answer(bool allowed);

 private:
  std::string id_;
  std::string action_id_;
  std::string params_;
  std::weak_ptr<ActionWorker> worker_;
  bool answered_ = false;
};

// Receives a consent question (ownership passes to it); must arrange for it to be answered, or
// drop it. Called from the worker's thread.
using ConfirmationHook = std::function<void(PendingConfirmation)>;

class ActionWorker : public std::enable_shared_from_this<ActionWorker> {
 public:
  // Touches no file; the store is opened anew for every pass.
  static std::shared_ptr<ActionWorker> create(std::filesystem::path container, SuiteApp app, ActionHandler handler);
  ~ActionWorker();
  ActionWorker(const ActionWorker&) = delete;
  ActionWorker& operator=(const ActionWorker&) = delete;

  // Replaces the installed hook.
  void set_confirmation_hook(ConfirmationHook hook);
  // Subscribes to the change bus (replacing and stopping an earlier subscription), then runs one
  // pass on the calling thread.
  void start();
  // Stops the subscription and returns once a running pass has finished.
  void stop();
  // One pass, repeated while further passes were asked for meanwhile; the number of runs it
  // executed. Passes never overlap.
  std::size_t run_pass();

  SuiteApp app() const { return app_; }

 private:
  friend class PendingConfirmation;
  ActionWorker(std::filesystem::path container, SuiteApp app, ActionHandler handler);

  std::size_t cycle();
  void ask_for_consent(core_store::CoreStore& store);
  // Runs a claimed run through the handler and stores its outcome.
  GraphStatus run_claimed(core_store::CoreStore& store, const std::string& id, const std::string& action_id,
                          const std::string& params);
  void answer(const PendingConfirmation& question, bool allowed);
  void post() const;

  std::filesystem::path container_;
  change_bus::ChangeBus change_bus_;
  ActionHandler handler_;
  SuiteApp app_;
  std::mutex subscription_mutex_;
  std::optional<change_bus::Subscription> subscription_;
  std::mutex hook_mutex_;
  std::optional<ConfirmationHook> hook_;
  std::mutex run_lock_;
  std::atomic<bool> rerun_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> consent_open_{false};
};

}  // namespace zarvo_graph::action_worker
