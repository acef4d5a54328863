#include "zarvo_graph/action_worker.hpp"

#include <utility>

#include "tavo_core/log.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/error_fmt.hpp"

namespace zarvo_graph::action_worker {
namespace {

constexpr std::string_view kTarget = "zarvo_graph::action_worker";
using core_store::kCoreWriteWait;

tavo_core::Instant ago(const tavo_core::Instant& now, std::chrono::seconds age) {
  return now.plus_seconds(-age.count()).value_or(now);
}

}  // namespace

PendingConfirmation::PendingConfirmation(std::string id, std::string action_id, std::string params,
                                         std::weak_ptr<ActionWorker> worker)
    : id_(std::move(id)), action_id_(std::move(action_id)), params_(std::move(params)), worker_(std::move(worker)) {}

PendingConfirmation::PendingConfirmation(PendingConfirmation&& other) noexcept
    : id_(std::move(other.id_)),
      action_id_(std::move(other.action_id_)),
      params_(std::move(other.params_)),
      worker_(std::move(other.worker_)),
      answered_(std::exchange(other.answered_, true)) {}

PendingConfirmation& PendingConfirmation::operator=(PendingConfirmation&& other) noexcept {
  if (this == &other) return *this;
  answer(false);
  id_ = std::move(other.id_);
  action_id_ = std::move(other.action_id_);
  params_ = std::move(other.params_);
  worker_ = std::move(other.worker_);
  answered_ = std::exchange(other.answered_, true);
  return *this;
}

PendingConfirmation::~PendingConfirmation() { answer(false); }

void PendingConfirmation::answer(bool allowed) {
  if (answered_) return;
  answered_ = true;
  // Without the worker the row stays "confirming" until a later pass expires it.
  if (auto worker = worker_.lock()) worker->answer(*this, allowed);
}

std::shared_ptr<ActionWorker> ActionWorker::create(std::filesystem::path container, SuiteApp app,
                                                   ActionHandler handler) {
  return std::shared_ptr<ActionWorker>(new ActionWorker(std::move(container), app, std::move(handler)));
}

ActionWorker::ActionWorker(std::filesystem::path container, SuiteApp app, ActionHandler handler)
    : container_(std::move(container)), change_bus_(container_), handler_(std::move(handler)), app_(app) {}

ActionWorker::~ActionWorker() {
  stop_.store(true);
  // Dropping the subscription waits for its thread, unless this is that thread.
  std::optional<change_bus::Subscription> subscription;
  {
    std::lock_guard lock(subscription_mutex_);
    subscription = std::move(subscription_);
  }
}

void ActionWorker::set_confirmation_hook(ConfirmationHook hook) {
  std::optional<ConfirmationHook> previous;
  {
    std::lock_guard lock(hook_mutex_);
    previous = std::exchange(hook_, std::move(hook));
  }
}

void ActionWorker::start() {
  stop_.store(false);
  std::weak_ptr<ActionWorker> self = weak_from_this();
  auto subscription = change_bus_.subscribe(kPollInterval, kDebounce, kRefreshInterval, [self] {
    if (auto worker = self.lock()) worker->run_pass();
  });
  std::optional<change_bus::Subscription> previous;
  {
    std::lock_guard lock(subscription_mutex_);
    previous = std::exchange(subscription_, std::move(subscription));
  }
  previous.reset();
  run_pass();
}

void ActionWorker::stop() {
  stop_.store(true);
  std::optional<change_bus::Subscription> subscription;
  {
    std::lock_guard lock(subscription_mutex_);
    subscription = std::move(subscription_);
    subscription_.reset();
  }
  subscription.reset();
  // Returns only once a pass under way has stored its outcomes.
  std::lock_guard wait_for_pass(run_lock_);
}

std::size_t ActionWorker::run_pass() {
  rerun_.store(true);
  std::lock_guard run(run_lock_);
  std::size_t executed = 0;
  while (rerun_.exchange(false) && !stop_.load()) executed += cycle();
  return executed;
}

std::size_t ActionWorker::cycle() {
  const std::string_view app = app_.id();
  auto store = core_store::CoreStore::open(container_);
  if (!store) {
    tavo_core::log::warn(kTarget, "action worker: core store unavailable: {} app={}", store.error(), app);
    return 0;
  }

  auto now = tavo_core::Instant::now();
  if (auto stale = store->fail_stale_running_actions(kCoreWriteWait, app_, kAbandonedText, now, ago(now, kStaleAfter));
      !stale) {
    tavo_core::log::warn(kTarget, "action worker: stale check failed: {} app={}", stale.error(), app);
  } else if (*stale > 0) {
    tavo_core::log::warn(kTarget, "action worker: failed {} abandoned running action(s) app={}", *stale, app);
    post();
  }

  now = tavo_core::Instant::now();
  if (auto expired = store->expire_unclaimed_actions(kCoreWriteWait, app_, kExpiredText, now, ago(now, kExpireAfter));
      !expired) {
    tavo_core::log::warn(kTarget, "action worker: expiry check failed: {} app={}", expired.error(), app);
  } else if (*expired > 0) {
    tavo_core::log::info(kTarget, "action worker: {} queued action(s) expired unrun app={}", *expired, app);
    post();
  }

  now = tavo_core::Instant::now();
  if (auto pruned = store->prune_finished_actions(kCoreWriteWait, app_, ago(now, kPruneAfter)); !pruned)
    tavo_core::log::warn(kTarget, "action worker: pruning finished actions failed: {} app={}", pruned.error(), app);

  std::size_t executed = 0;
  while (!stop_.load()) {
    auto claimed = store->claim_next_action(kCoreWriteWait, app_);
    if (!claimed) {
      tavo_core::log::warn(kTarget, "action worker: claim failed: {} app={}", claimed.error(), app);
      break;
    }
    if (!*claimed) break;
    const auto& run = **claimed;
    if (auto stored = run_claimed(*store, run.id, run.action_id, run.params_json); !stored) {
      tavo_core::log::warn(kTarget, "action worker: could not store the outcome of {}: {} app={}", run.action_id,
                           stored.error(), app);
    }
    post();
    ++executed;
  }

  ask_for_consent(*store);
  return executed;
}

void ActionWorker::ask_for_consent(core_store::CoreStore& store) {
  std::optional<ConfirmationHook> hook;
  {
    std::lock_guard lock(hook_mutex_);
    hook = hook_;
  }
  if (!hook || stop_.load()) return;
  // One open question per worker; the answer clears the flag and asks for the next pass.
  if (consent_open_.exchange(true)) return;
  auto claimed = store.claim_next_confirmation(kCoreWriteWait, app_);
  if (!claimed) {
    consent_open_.store(false);
    tavo_core::log::warn(kTarget, "action worker: confirmation claim failed: {} app={}", claimed.error(), app_.id());
    return;
  }
  if (!*claimed) {
    consent_open_.store(false);
    return;
  }
  post();
  auto& run = **claimed;
  PendingConfirmation question(std::move(run.id), std::move(run.action_id), std::move(run.params_json),
                               weak_from_this());
  try {
    (*hook)(std::move(question));
  } catch (...) {
    tavo_core::log::warn(kTarget, "action worker: confirmation hook panicked app={}", app_.id());
  }
}

GraphStatus ActionWorker::run_claimed(core_store::CoreStore& store, const std::string& id, const std::string& action_id,
                                      const std::string& params) {
  std::optional<tavo_core::Result<std::string, std::string>> outcome;
  try {
    outcome.emplace(handler_(action_id, params));
  } catch (...) {
    outcome.reset();
  }
  if (outcome && *outcome) return store.complete_action(kCoreWriteWait, id, **outcome);
  const std::string error = outcome ? outcome->error() : std::string(kInternalErrorText);
  return store.fail_action(kCoreWriteWait, id, error);
}

void ActionWorker::answer(const PendingConfirmation& question, bool allowed) {
  const std::string_view app = app_.id();
  consent_open_.store(false);
  auto store = core_store::CoreStore::open(container_);
  if (!store) {
    tavo_core::log::warn(kTarget, "action worker: core store unavailable for an answer: {} app={}", store.error(), app);
  } else {
    GraphStatus stored;
    if (!allowed) {
      tavo_core::log::info(kTarget, "action worker: {} declined by the user app={}", question.action_id(), app);
      stored = store->fail_action(kCoreWriteWait, question.id(), kRefusedText);
    } else if (auto started = store->start_confirmed_action(kCoreWriteWait, question.id()); !started) {
      stored = tavo_core::err(std::move(started).error());
    } else if (*started) {
      stored = run_claimed(*store, question.id(), question.action_id(), question.params());
    } else {
      tavo_core::log::info(kTarget, "action worker: {} allowed after it expired; not run app={}", question.action_id(),
                           app);
    }
    if (!stored)
      tavo_core::log::warn(kTarget, "action worker: could not store the answer for {}: {} app={}", question.action_id(),
                           stored.error(), app);
  }
  rerun_.store(true);
  post();
}

void ActionWorker::post() const { (void)change_bus_.post(); }

}  // namespace zarvo_graph::action_worker
