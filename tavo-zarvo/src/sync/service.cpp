#include "tavo_zarvo/sync/service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "tavo_core/log.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "tavo_zarvo/sync/catalog.hpp"
#include "tavo_zarvo/sync/dispatch.hpp"
#include "tavo_zarvo/sync/drain.hpp"
#include "tavo_zarvo/sync/reconcile.hpp"

namespace tavo_zarvo::sync {
namespace {

constexpr std::string_view kSyncLogTarget = "tavo_zarvo::sync";

template <class T>
std::vector<T> values_of(const std::set<T>& set) {
  return {set.begin(), set.end()};
}

}  // namespace

SyncError::SyncError(zarvo_graph::GraphError error) : error_(std::move(error)) {
  using Kind = zarvo_graph::GraphError::Kind;
  const auto& graph = std::get<zarvo_graph::GraphError>(error_);
  refused_ = graph.kind() == Kind::OrganizationInUse || graph.kind() == Kind::OrganizationNotFound ||
             graph.kind() == Kind::EmptyProjectName || graph.kind() == Kind::Json ||
             (graph.kind() == Kind::StoreUnavailable && graph.text() == zarvo_graph::catalog::kDeletedSuiteWide);
}

SyncError SyncError::refusal(std::string text) {
  SyncError error(LocalText{}, true);
  error.error_ = RuleText{std::move(text)};
  return error;
}

std::string SyncError::message() const {
  if (const auto* graph = std::get_if<zarvo_graph::GraphError>(&error_)) return graph->message();
  if (const auto* rule = std::get_if<RuleText>(&error_)) return rule->text;
  return fmt::format("Tavo store: {}", std::get<LocalText>(error_).text);
}

// The deadline of the next cycle and whether the uplift thread exists, shared with that thread.
struct SuiteSync::Wake {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool running = false;
  // The wait of the next retry, and whether the cycle due is a retry followed by a drain.
  std::chrono::seconds retry_wait = SuiteSync::kFirstRetry;
  bool drain_after = false;
  // The thread last started; replacing it joins a thread that has already let go of `running`.
  tavo_core::NamedThread thread;
};

SuiteSync::SuiteSync(std::filesystem::path container, std::shared_ptr<const SyncLocalStore> local,
                     std::shared_ptr<const EntryPricing> pricing)
    : container_(std::move(container)),
      change_bus_(container_),
      local_(std::move(local)),
      pricing_(std::move(pricing)),
      // The log mostly holds this application's own node events, which pass untouched.
      event_consumer_(zarvo_graph::event_consumer::EventCursor("tavo", zarvo_graph::core_store::cursors_dir(container_)),
                      dispatches),
      wake_(std::make_shared<Wake>()) {}

SuiteSync::~SuiteSync() = default;

void SuiteSync::enqueue_changes(ChangeBatch batch) {
  {
    std::lock_guard lock(state_mutex_);
    pending_.full = pending_.full || batch.full;
    pending_.client_ids.merge(batch.client_ids);
    pending_.project_ids.merge(batch.project_ids);
    pending_.entry_ids.merge(batch.entry_ids);
  }
  schedule_uplift();
}

void SuiteSync::schedule_uplift() {
  if (stopping_.load()) return;
  std::unique_lock lock(wake_->mutex);
  wake_->deadline = std::chrono::steady_clock::now() + kDebounce;
  start_uplift_thread(lock);
}

void SuiteSync::schedule_retry(bool drain) {
  std::unique_lock lock(wake_->mutex);
  // Checked under the wake mutex: stop() sets the flag before it takes the mutex to clear the
  // deadline, so no retry outlives a stop.
  if (stopping_.load()) return;
  const auto due = std::chrono::steady_clock::now() + wake_->retry_wait;
  if (!wake_->deadline || due < *wake_->deadline) wake_->deadline = due;
  wake_->retry_wait = std::min(wake_->retry_wait * 2, kLongestRetry);
  wake_->drain_after = wake_->drain_after || drain;
  start_uplift_thread(lock);
}

void SuiteSync::note_cycle(bool succeeded) {
  if (succeeded) return reset_retry_wait();
  mark_failure();
  schedule_retry(false);
}

void SuiteSync::reset_retry_wait() {
  std::lock_guard lock(wake_->mutex);
  wake_->retry_wait = kFirstRetry;
}

std::chrono::seconds SuiteSync::next_retry_wait() const {
  std::lock_guard lock(wake_->mutex);
  return wake_->retry_wait;
}

std::optional<std::chrono::steady_clock::time_point> SuiteSync::next_cycle_due() const {
  std::lock_guard lock(wake_->mutex);
  return wake_->deadline;
}

void SuiteSync::start_uplift_thread(std::unique_lock<std::mutex>& lock) {
  if (wake_->running) {
    wake_->changed.notify_all();
    return;
  }
  wake_->running = true;
  auto started = tavo_core::NamedThread::start("tavo-zarvo-uplift", [wake = wake_, weak = weak_from_this()] {
    uplift_loop(*wake, weak);
  });
  if (!started) {
    // The deadline stays: the next request tries again.
    wake_->running = false;
    lock.unlock();
    tavo_core::log::error(kSyncLogTarget, "zarvo sync: could not start uplift thread: {}", started.error());
    return;
  }
  wake_->thread = std::move(*started);
}

void SuiteSync::uplift_loop(Wake& wake, const std::weak_ptr<SuiteSync>& weak) {
  std::unique_lock lock(wake.mutex);
  for (;;) {
    if (!wake.deadline) {
      wake.running = false;
      return;
    }
    if (std::chrono::steady_clock::now() < *wake.deadline) {
      wake.changed.wait_until(lock, *wake.deadline);
      continue;
    }
    wake.deadline.reset();
    const bool drain_after = std::exchange(wake.drain_after, false);
    lock.unlock();
    // Held only for the cycle, so that the waiting thread never keeps the sync alive.
    if (auto sync = weak.lock()) {
      sync->note_cycle(sync->run_uplift_cycle());
      if (drain_after && !sync->stopping()) drain(*sync);
    } else {
      lock.lock();
      wake.running = false;
      return;
    }
    lock.lock();
  }
}

bool SuiteSync::run_uplift_cycle() {
  std::lock_guard sync_lock(sync_lock_);
  cycle_failed_.store(false);
  ChangeBatch taken;
  {
    std::lock_guard lock(state_mutex_);
    taken = std::exchange(pending_, ChangeBatch{});
  }
  if (sweep_catalog()) {
    if (taken.full || !incremental_ok_.load()) {
      run_full_path();
    } else {
      run_incremental_path(taken);
    }
  }
  return !cycle_failed_.exchange(false);
}

void SuiteSync::full_uplift() {
  std::lock_guard sync_lock(sync_lock_);
  {
    std::lock_guard lock(state_mutex_);
    pending_ = ChangeBatch{};
  }
  if (sweep_catalog()) run_full_path();
}

bool SuiteSync::sweep_catalog() {
  auto swept = catalog::reconcile_catalog(*this);
  if (swept) return true;
  tavo_core::log::warn(kSyncLogTarget, "catalog reconciliation failed: {}", swept.error());
  mark_full_repair();
  mark_failure();
  return false;
}

void SuiteSync::run_full_path() {
  if (auto clients = local_->list_clients()) {
    uplift_clients(*this, *clients);
  } else {
    mark_full_repair();
  }
  if (auto projects = local_->list_projects()) {
    uplift_projects(*this, *projects);
  } else {
    mark_full_repair();
  }
  // Its repair mode sets incremental_ok once every `for` edge is aligned.
  sync_time_entries_to_projection();
}

void SuiteSync::run_incremental_path(const ChangeBatch& taken) {
  clear_removed_entries();
  auto fail = [this](const std::string& text) {
    tavo_core::log::warn(kSyncLogTarget, "Zarvo incremental uplift failed; next change performs full repair: {}",
                         SyncError::local(text).message());
    mark_full_repair();
  };
  std::set<std::string> project_ids = taken.project_ids;
  if (!taken.client_ids.empty()) {
    std::vector<tavo_core::Client> clients;
    for (const auto& id : taken.client_ids) {
      auto client = local_->get_client(id);
      if (!client) return fail(client.error());
      if (*client) clients.push_back(std::move(**client));
    }
    uplift_clients(*this, clients);
    auto projects = local_->projects_of_clients(values_of(taken.client_ids));
    if (!projects) return fail(projects.error());
    for (const auto& project : *projects) project_ids.insert(project.id);
  }
  if (!project_ids.empty()) {
    std::vector<tavo_core::Project> projects;
    for (const auto& id : project_ids) {
      auto project = local_->get_project(id);
      if (!project) return fail(project.error());
      if (*project) projects.push_back(std::move(**project));
    }
    uplift_projects(*this, projects);
  }
  std::map<std::string, tavo_core::TimeEntry> entries;
  if (!taken.client_ids.empty() || !project_ids.empty()) {
    auto related = local_->finished_entries_for(values_of(taken.client_ids), values_of(project_ids));
    if (!related) return fail(related.error());
    for (auto& entry : *related) entries.insert_or_assign(entry.id, std::move(entry));
  }
  for (const auto& id : taken.entry_ids) {
    auto entry = local_->get_entry(id);
    if (!entry) return fail(entry.error());
    if (*entry && !(*entry)->is_running && (*entry)->end_time) entries.insert_or_assign(id, std::move(**entry));
  }
  std::vector<tavo_core::TimeEntry> batch;
  batch.reserve(entries.size());
  for (auto& [id, entry] : entries) batch.push_back(std::move(entry));
  project_time_entries(std::move(batch), false);
}

tavo_core::Result<void, SyncError> SuiteSync::apply_local_writes(const std::vector<CatalogChange>& changes) {
  if (changes.empty()) return tavo_core::ok;
  if (auto applied = local_->apply_catalog_changes(changes); !applied) {
    using Kind = tavo_storage::StoreError::Kind;
    const auto kind = applied.error().kind();
    // What the store's rules refuse stays refused; a busy or locked store may pass later.
    const bool refused = kind == Kind::Validation || kind == Kind::TimeEntry || kind == Kind::Client ||
                         kind == Kind::Project || kind == Kind::InvoicedLocked;
    return tavo_core::err(SyncError::local(applied.error().message(), refused));
  }
  ChangeBatch batch;
  for (const auto& change : changes) {
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, tavo_storage::DeleteClient> || std::is_same_v<C, tavo_storage::UpdateClient>) {
            batch.client_ids.insert(c.id);
          } else if constexpr (std::is_same_v<C, tavo_storage::InsertClient>) {
            batch.client_ids.insert(c.client.id);
          } else if constexpr (std::is_same_v<C, tavo_storage::DeleteProject> ||
                               std::is_same_v<C, tavo_storage::UpdateProject>) {
            batch.project_ids.insert(c.id);
          } else if constexpr (std::is_same_v<C, tavo_storage::InsertProject>) {
            batch.project_ids.insert(c.project.id);
          } else {
            batch.entry_ids.insert(c.id);
          }
        },
        change);
  }
  enqueue_changes(std::move(batch));
  return tavo_core::ok;
}

void SuiteSync::set_full_repair_flag() {
  std::lock_guard lock(state_mutex_);
  pending_.full = true;
}

void SuiteSync::clear_removed_entries() {
  std::lock_guard lock(removed_mutex_);
  removed_entry_ids_.clear();
}

void SuiteSync::mark_full_repair() {
  cycle_failed_.store(true);
  set_full_repair_flag();
  incremental_ok_.store(false);
}

void SuiteSync::mark_failure() {
  std::lock_guard lock(failing_mutex_);
  if (!failing_since_) failing_since_ = tavo_core::Instant::now();
}

std::optional<tavo_core::Instant> SuiteSync::failing_since() const {
  std::lock_guard lock(failing_mutex_);
  return failing_since_;
}

void SuiteSync::clear_failure() {
  std::lock_guard lock(failing_mutex_);
  failing_since_.reset();
}

tavo_core::Result<EventRefs, SyncError> SuiteSync::resolve_event_refs(const std::optional<std::string>& project_id,
                                                                    const std::optional<std::string>& client_id) const {
  EventRefs refs;
  if (project_id) {
    auto project = local_->get_project(*project_id);
    if (!project) return tavo_core::err(SyncError::local(project.error()));
    refs.project = std::move(*project);
  }
  if (client_id) {
    auto client = local_->get_client(*client_id);
    if (!client) return tavo_core::err(SyncError::local(client.error()));
    refs.client = std::move(*client);
  }
  return refs;
}

void SuiteSync::install_subscription(zarvo_graph::change_bus::Subscription subscription) {
  std::optional<zarvo_graph::change_bus::Subscription> leaving;
  {
    std::lock_guard lock(subscription_mutex_);
    if (stopping_.load()) {
      leaving = std::move(subscription);
    } else {
      leaving = std::exchange(subscription_, std::move(subscription));
    }
  }
}

void SuiteSync::resume() { stopping_.store(false); }

void SuiteSync::stop() {
  stopping_.store(true);
  tavo_core::NamedThread uplift;
  {
    std::lock_guard lock(wake_->mutex);
    wake_->deadline.reset();
    wake_->changed.notify_all();
    uplift = std::move(wake_->thread);
  }
  // A running cycle finishes first; after it the thread sees the stop flag and ends.
  uplift.join();
  // Work running elsewhere under the sync lock (an activation's first copy) ends at its next
  // entry: wait for it, so that nothing is written after the stop.
  { std::lock_guard finished(sync_lock_); }
  std::optional<zarvo_graph::change_bus::Subscription> leaving;
  {
    std::lock_guard lock(subscription_mutex_);
    leaving = std::exchange(subscription_, std::nullopt);
  }
}

std::shared_ptr<SuiteSync> start(const std::filesystem::path& container, std::shared_ptr<const SyncLocalStore> local,
                                 std::shared_ptr<const EntryPricing> pricing) {
  return std::make_shared<SuiteSync>(container, std::move(local), std::move(pricing));
}

void stop(SuiteSync& sync) { sync.stop(); }

}  // namespace tavo_zarvo::sync
