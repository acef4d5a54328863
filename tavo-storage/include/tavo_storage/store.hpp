#pragma once
// The shared handle of the application database tavo.sqlite: one connection behind a mutex,
// the suite container once attached, the user's time zone and the change listeners that every
// store write notifies after its commit. Copies of a Store share one object; the connection
// closes when the last copy goes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "tavo_core/guarded.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/bookkeeping_inputs.hpp"
#include "tavo_storage/change.hpp"
#include "tavo_storage/day_review.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/webhook_event.hpp"
#include "tavo_storage/inputs.hpp"
#include "tavo_storage/records.hpp"
#include "tavo_storage/timers.hpp"
#include "tavo_storage/write_inputs.hpp"
#include "tavo_storage/write_results.hpp"
#include "tavo_storage/time_zone.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {

// Registers the store file as this application's catalog source in the suite core
// (zarvo_graph::catalog::register_catalog_source for the application Tavo).
class CatalogSourceRegistrar {
 public:
  virtual ~CatalogSourceRegistrar() = default;
  virtual zarvo_graph::GraphStatus register_catalog_source(const std::filesystem::path& container,
                                                           const std::filesystem::path& store_file) = 0;
};

// What the phone catalog is built from: the active clients, the active projects of those clients
// (each with its client) and the catalog's change time in whole seconds since 1970.
struct PhoneCatalogInput {
  std::vector<tavo_core::Client> clients;
  std::vector<std::pair<tavo_core::Project, tavo_core::Client>> projects;
  std::int64_t updated_at_seconds = 0;
};

// What the database held when it was read: equal versions mean that nothing was written in
// between, by this store's connection (its count of changed rows), by any other connection
// (SQLite's data version) or to the schema. A cache of a read is valid while it stays equal.
struct ContentVersion {
  std::int64_t own_changes = 0;
  std::int64_t data_version = 0;
  std::int64_t schema_version = 0;
  friend bool operator==(const ContentVersion&, const ContentVersion&) = default;
};

class Store {
 public:
  using ChangeCallback = std::function<void(const StoreChangeSet&)>;

  // The store's connection, held for the whole of one query sequence or write transaction.
  using LockedConnection = tavo_core::Locked<zarvo_graph::sqlite::Connection, std::unique_lock<std::mutex>>;

  // A handle over a prepared connection (tavo_storage::db::open_store); open_or_recover builds
  // the application's one store this way.
  Store(std::optional<std::filesystem::path> path, zarvo_graph::sqlite::Connection connection, TimeZone time_zone);

  const std::optional<std::filesystem::path>& path() const;
  // A copy of the attached suite container folder, taken under its read lock.
  std::optional<std::filesystem::path> suite_container() const;
  TimeZone time_zone() const;
  // Waits for the connection mutex.
  LockedConnection lock_connection() const;
  // How many change notifications reached the listeners.
  std::uint64_t change_generation() const;
  // The content version now (store_content_version.cpp). Taken before a read, it is the
  // version of what the read returns or older, never newer.
  StoreResult<ContentVersion> content_version() const;

  // Appends a listener and returns its number (the first gets 1). Listeners are never removed.
  std::uint64_t add_change_listener(ChangeCallback callback) const;
  // Called by every store write after its commit, with the connection mutex released and only
  // when the transaction changed rows. A set without areas reaches nobody.
  void notify_listeners(StoreChangeSet change_set) const;

  // Truncating WAL checkpoint, the last step of shutdown.
  StoreStatus checkpoint() const;
  // Registers the store file with the suite catalog, then remembers the container, so that
  // writes take the suite's locks from now on. A failed registration leaves the store local.
  StoreStatus attach_suite_container(const std::filesystem::path& container, CatalogSourceRegistrar& registrar) const;

  // Every client, every project, each ordered by name (byte order).
  StoreResult<std::vector<tavo_core::Client>> list_clients() const;
  StoreResult<std::vector<tavo_core::Project>> list_projects() const;
  // The phone catalog's input; its time is the latest creation or change of a client or project,
  // at most now.
  StoreResult<PhoneCatalogInput> clients_and_projects(tavo_core::Instant now) const;

  // Time entries (store_entries.cpp). Reads run one query under the connection mutex; writes
  // run one guarded write each and notify the listeners after a change.
  StoreResult<std::optional<tavo_core::TimeEntry>> get_entry(std::string_view id) const;
  // Newest start first.
  StoreResult<std::vector<tavo_core::TimeEntry>> list_entries() const;
  StoreResult<std::vector<tavo_core::TimeEntry>> project_entries(std::string_view project_id,
                                                      std::optional<tavo_core::Instant> since) const;
  // Entries without a project, not ignored / ignored; newest start first.
  StoreResult<std::vector<tavo_core::TimeEntry>> unassigned_entries() const;
  // The entry of that id when unassigned_entries lists it (no project, not ignored), else nothing.
  StoreResult<std::optional<tavo_core::TimeEntry>> unassigned_entry(std::string_view id) const;
  StoreResult<std::vector<tavo_core::TimeEntry>> list_ignored_entries() const;
  // Lower-cased ids of the ignored entries.
  StoreResult<std::set<std::string>> ignored_entry_ids() const;
  // Entries overlapping [from, to), a running one counted up to now; oldest start first.
  StoreResult<std::vector<tavo_core::TimeEntry>> entries_of_day(tavo_core::Instant from, tavo_core::Instant to,
                                                     tavo_core::Instant now) const;
  // Entries starting in [from, to), oldest first.
  StoreResult<std::vector<tavo_core::TimeEntry>> entries_between(tavo_core::Instant from, tavo_core::Instant to) const;
  StoreResult<std::vector<tavo_core::TimeEntry>> finished_entries() const;
  // Finished entries of any of the clients or projects, each once, oldest start first.
  StoreResult<std::vector<tavo_core::TimeEntry>> relink_entries(const std::vector<std::string>& client_ids,
                                                     const std::vector<std::string>& project_ids) const;
  // Entries whose description or notes contain the query, ignoring case and accents.
  StoreResult<EntrySearchResult> search_entries(std::string_view query, std::size_t limit) const;
  // TimeEntry ClientOrProjectNotFound when the project or its client is missing.
  StoreResult<std::string> client_of_project(std::string_view project_id) const;
  StoreStatus checkpoint_full() const;

  StoreResult<EntryChange> create_entry(const ManualEntryInput& input, tavo_core::Instant now) const;
  StoreResult<EntryChange> update_entry(std::string_view id, const EntryUpdate& update, bool allow_invoiced,
                                        tavo_core::Instant now) const;
  StoreResult<AssignedEntry> assign_entry(std::string_view id, std::string_view project_id,
                                          tavo_core::Instant now) const;
  StoreResult<std::vector<ChangeRecord>> delete_entry(std::string_view id, bool allow_invoiced) const;
  StoreResult<bool> set_entry_ignored(std::string_view id, bool ignored, tavo_core::Instant now) const;
  StoreResult<UpsertedEntry> upsert_entry(std::string_view id, const std::string& description,
                                          tavo_core::Instant start, tavo_core::Instant end,
                                          tavo_core::Instant now) const;
  // Refused for an invoiced entry.
  StoreResult<SuiteEditedEntry> edit_entry_from_suite(std::string_view id, const SuiteEntryEdit& edit,
                                                      tavo_core::Instant now) const;
  StoreResult<EntryChange> log_time_for_project(std::string_view project_id, const std::string& description,
                                                const std::optional<std::string>& notes, tavo_core::Instant start,
                                                tavo_core::Instant end, std::optional<bool> billable, tavo_core::Instant now) const;
  StoreResult<DeletedProjectEntries> delete_project_and_entries(std::string_view project_id) const;
  StoreStatus save_entry(const tavo_core::TimeEntry& entry) const;
  // Copies the store to recovery/pre-reset-<UTC time>.sqlite first, then deletes every entry,
  // but only while every entry is in the copy: a writer in between makes it copy again (three
  // times at most, then it fails with nothing deleted).
  StoreResult<ResetOutcome> reset_all_entries(tavo_core::Instant now, DatabaseSnapshotter& snapshotter) const;
  // Validates and clamps the phone's times, then stores the entry as "remote-<id>".
  StoreResult<ImportedEntry> import_remote_entry(const RemoteEntry& remote, tavo_core::Instant now) const;
  StoreResult<ImportedEntry> insert_remote_entry(std::string_view id, const RemoteEntry& remote,
                                                 tavo_core::Instant start, tavo_core::Instant end,
                                                 tavo_core::Instant now) const;

  // Timers (store_timers.cpp).
  // Newest start first.
  StoreResult<std::vector<tavo_core::TimeEntry>> running_entries() const;
  StoreResult<RunningByHeartbeat> running_entries_by_heartbeat(tavo_core::Instant now) const;
  // Writes the heartbeat of the entries in one small transaction outside change capture and
  // the suite locks; gives how many rows it updated.
  StoreResult<std::size_t> record_heartbeat(const std::vector<std::string>& entry_ids, tavo_core::Instant at) const;
  // Parallel: the others keep running; otherwise every running entry is stopped first.
  StoreResult<StartedEntry> start_timer(std::string_view project_id, const std::string& description,
                                        tavo_core::Instant start, bool parallel, tavo_core::Instant now) const;
  StoreResult<StartedEntry> insert_new_entry(std::string_view client_id, std::string_view project_id,
                                             const std::string& description, tavo_core::Instant start,
                                             tavo_core::Instant now) const;
  StoreResult<StartedEntry> insert_entry_replacing_running(std::string_view client_id, std::string_view project_id,
                                                           const std::string& description, tavo_core::Instant start,
                                                           tavo_core::Instant now) const;
  StoreResult<EntryChange> end_entry(std::string_view id, tavo_core::Instant end, tavo_core::Instant now) const;
  // Saves the caller's edited copy; a copy with an end stops the entry there.
  StoreResult<EntryChange> stop_entry(const tavo_core::TimeEntry& copy, tavo_core::Instant now) const;
  StoreResult<EntryChange> update_running_entry(std::string_view id, const RunningEntryUpdate& update,
                                                tavo_core::Instant now) const;
  // Runs a stopped entry again. No change record: running again is no event the webhooks are
  // told of.
  StoreResult<EntryChange> resume_entry(std::string_view id, tavo_core::Instant now) const;
  // Deletes a left-over timer; its time_entry_deleted record, none when the row was gone.
  StoreResult<std::optional<ChangeRecord>> discard_entry(std::string_view id) const;
  void save_stop(TimerOutcome& outcome, std::string_view id, tavo_core::Instant end, tavo_core::Instant now) const;
  std::optional<TimerBatch> stop_other_running(const std::vector<tavo_core::TimeEntry>& running, tavo_core::Instant at,
                                               const std::set<std::string>& keep, tavo_core::Instant now) const;
  OrphanBatch stop_orphans_at_heartbeat(const std::vector<RecoveryOrphan>& orphans, tavo_core::Instant now) const;
  TimerOutcome resolve_recovery(const std::vector<RecoveryOrphan>& orphans, RecoveryChoice choice,
                                tavo_core::Instant now) const;
  TimerOutcome resolve_idle_recovery(const std::vector<IdleRecoveryItem>& items, tavo_core::Instant idle_start,
                                     IdleRecoveryChoice choice, tavo_core::Instant now) const;

  // Clients and projects (store_catalog.cpp).
  StoreResult<ClientChange> create_client(const ClientInput& input, tavo_core::Instant now) const;
  StoreResult<ClientChange> update_client(std::string_view id, const ClientInput& input, tavo_core::Instant now) const;
  StoreResult<ProjectChange> create_project(std::string_view client_id, const ProjectInput& input,
                                            tavo_core::Instant now) const;
  StoreResult<ProjectChange> update_project(std::string_view id, const std::optional<std::string>& new_client_id,
                                            const ProjectInput& input, tavo_core::Instant now) const;
  StoreResult<tavo_core::Client> restore_client(std::string_view id, tavo_core::Instant now) const;
  StoreResult<tavo_core::Project> restore_project(std::string_view id, tavo_core::Instant now) const;
  StoreResult<ClientAndProject> ensure_internal_area(const std::string& client_name, const std::string& project_name,
                                                     tavo_core::Instant now) const;
  StoreResult<ClientAndProject> create_client_with_project(const std::string& client_name, double hourly_rate,
                                                           const std::string& project_name,
                                                           tavo_core::Instant now) const;
  StoreStatus save_project(const tavo_core::Project& project) const;

  // Catalog reads (store_catalog_reads.cpp): names in byte order, ids ignoring ASCII case.
  StoreResult<std::vector<tavo_core::Client>> active_clients() const;
  StoreResult<std::optional<tavo_core::Client>> get_client(std::string_view id) const;
  // In the order SQLite returns them.
  StoreResult<std::vector<tavo_core::Project>> projects_of_client(std::string_view client_id) const;
  // Of one client, or of all clients without one.
  StoreResult<std::vector<tavo_core::Project>> active_projects(const std::optional<std::string>& client_id) const;
  StoreResult<std::optional<tavo_core::Project>> get_project(std::string_view id) const;

  // Saved entry filters (store_saved_filters.cpp). Their writes notify no listener.
  // By name ignoring case, stably.
  StoreResult<std::vector<tavo_core::SavedFilterRow>> list_saved_filters() const;
  // Trims the name (Validation MissingField / FieldTooLong "Filter name", 100 characters);
  // saving under a name that exists, ignoring case, replaces that filter.
  StoreResult<tavo_core::SavedFilterRow> save_filter(const SavedFilterInput& input, tavo_core::Instant now) const;
  StoreResult<bool> delete_saved_filter(std::string_view id) const;

  // Webhook configurations and deliveries (store_webhooks.cpp). New configurations come from
  // tavo_storage::insert_webhook on a connection of its own.
  // Newest first.
  StoreResult<std::vector<tavo_core::WebhookConfig>> list_webhooks() const;
  StoreResult<std::optional<tavo_core::WebhookConfig>> get_webhook(std::string_view id) const;
  // Active configurations whose events list holds the event as an item.
  StoreResult<std::vector<tavo_core::WebhookConfig>> webhooks_for_event(tavo_core::WebhookEvent event) const;
  // Webhook NotFound when the id has no configuration.
  StoreResult<tavo_core::WebhookConfig> save_webhook(std::string_view id, const WebhookInput& input,
                                                     tavo_core::Instant now) const;
  // False when the id has no configuration; its deliveries go with it.
  StoreResult<bool> delete_webhook(std::string_view id) const;
  StoreStatus write_webhook_delivery(const tavo_core::WebhookDelivery& delivery) const;
  // Retrying deliveries whose retry time has come and pending ones older than 120 s, oldest first.
  StoreResult<std::vector<tavo_core::WebhookDelivery>> due_webhook_deliveries(tavo_core::Instant now) const;
  // The newest deliveries of the webhook.
  StoreResult<std::vector<tavo_core::WebhookDelivery>> webhook_deliveries(std::string_view webhook_id,
                                                                          std::size_t limit) const;
  // Deletes delivered and failed deliveries older than the days; gives how many.
  StoreResult<std::int64_t> prune_webhook_deliveries(std::int64_t days, tavo_core::Instant now) const;

  // Activity samples (store_activity_samples.cpp).
  StoreResult<tavo_core::ActivitySample> insert_activity_sample(std::optional<std::string> app_bundle_id,
                                                                std::optional<std::string> app_name,
                                                                std::optional<std::string> window_title,
                                                                tavo_core::Instant at) const;
  // Samples in [from, to), oldest first.
  StoreResult<std::vector<tavo_core::ActivitySample>> activity_samples_between(tavo_core::Instant from,
                                                                               tavo_core::Instant to) const;
  // Deletes samples older than 30 days; gives how many.
  StoreResult<std::int64_t> prune_activity_samples(tavo_core::Instant now) const;

  // Review lists of the day review (store_review_lists.cpp). Their writes notify no listener.
  // Lower-cased keys dismissed on the day ("%Y-%m-%d").
  StoreResult<std::set<std::string>> dismissed_proposal_keys(std::string_view day) const;
  // Open reviews whose entry starts in [day_start, day_end).
  StoreResult<std::vector<OpenAiReviewOfDay>> open_ai_reviews_of_day(tavo_core::Instant day_start,
                                                                     tavo_core::Instant day_end) const;
  StoreResult<bool> set_day_proposal_dismissed(std::string_view day, std::string_view key, bool dismissed,
                                               tavo_core::Instant now) const;
  // TimeEntry NotFound when the entry is missing.
  StoreStatus upsert_open_ai_review(const OpenAiReview& review, tavo_core::Instant now) const;
  StoreResult<bool> delete_open_ai_review(std::string_view entry_id) const;

  // The day review (store_day_review.cpp). One read per list, so a write may land in between.
  StoreResult<DayReview> day_review(const DayReviewRequest& request) const;
  // Books an activity or gap stretch, assigns a meeting entry or trims an AI session to the
  // proposal's end (dropping its open review). Validation MissingField "Project" without a
  // project where one is needed; TimeEntry NotFound, ClientOrProjectNotFound, InvoicedLocked.
  StoreResult<AcceptedProposal> accept_day_proposals(const DayProposal& proposal,
                                                     const std::string& default_description,
                                                     tavo_core::Instant now) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The folder "recovery" beside the store file, for safety copies made before destructive work.
std::filesystem::path recovery_dir(const std::filesystem::path& store_path);

}  // namespace tavo_storage

namespace tavo_storage::backup {

// Runs "PRAGMA journal_mode = DELETE" and gives the resulting mode.
StoreResult<std::string> set_journal_mode_delete(zarvo_graph::sqlite::Connection& connection);

}  // namespace tavo_storage::backup
