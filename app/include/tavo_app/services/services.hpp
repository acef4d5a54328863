#pragma once
// The long-lived services the application state owns for the life of the process: the store,
// the time zone and locale, the billing defaults, the secrets, and the probes and services of
// other subsystems. Members are shared handles, cloned into workers and commands.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>

#include "tavo_app/runtime/set_once.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/services/probes.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/services/test_seam.hpp"
#include "tavo_app/services/webhooks.hpp"
#include "tavo_app/services/worker_stop.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_core/locale.hpp"
#include "tavo_storage/report_rows.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::services {

namespace companion {
struct CompanionService;
}

inline constexpr std::string_view kLogTarget = "tavo_app::services";

// The user's time zone and first weekday behind a read-write lock.
class SharedCalendar {
 public:
  explicit SharedCalendar(tavo_core::calc::calendar::Calendar calendar) : calendar_(calendar) {}
  // Any thread.
  // A first weekday outside 1..7 reads as 1.
  tavo_core::calc::calendar::Calendar read() const;
  void replace(tavo_core::calc::calendar::Calendar calendar);

 private:
  tavo_core::Guarded<tavo_core::calc::calendar::Calendar, std::shared_mutex> calendar_;
};

// The services that other subsystems provide (their owners build the real ones). With
// `platform` set, the foreground tracker, the idle source and the activity capture not given
// here come from the platform layer; without it they stay empty.
struct ServiceProviders {
  std::shared_ptr<WebhookService> webhooks;
  std::shared_ptr<ForegroundTracker> foreground;
  std::shared_ptr<IdleBackend> idle;
  std::shared_ptr<ActivityCaptureHandle> capture;
  bool platform = false;
  bool probe_build = false;  // the probe build keeps its secrets in memory
  bool automation = false;   // started with --automation in a build that allows it
};

struct Services {
  tavo_storage::Store store;
  // Where an unreadable store was moved before a fresh one was opened at this start.
  std::optional<std::filesystem::path> store_recovery_path;
  tavo_core::locale::Locale locale;  // the operating system's; its tag drives the default currency
  std::shared_ptr<SharedCalendar> calendar;
  std::shared_ptr<SharedBillingDefaults> billing;
  secrets::Secrets secrets;
  std::shared_ptr<WebhookService> webhooks;
  std::shared_ptr<ForegroundTracker> foreground;
  std::shared_ptr<IdleBackend> idle;
  std::shared_ptr<ActivityCaptureHandle> capture;
  // Set at most once, by the orchestrator start; the shutdown stops it.
  std::shared_ptr<once::SetOnce<std::shared_ptr<PowerWatch>>> power_monitor =
      std::make_shared<once::SetOnce<std::shared_ptr<PowerWatch>>>();
  // Ends the periodic workers at shutdown or when the services are gone.
  WorkerStop worker_stop{};
  // Set at most once, when the service start sets up the suite sync; empty while the suite
  // store is unavailable.
  std::shared_ptr<once::SetOnce<SuiteServices>> suite = std::make_shared<once::SetOnce<SuiteServices>>();
  // Set at most once, when agent session tracking starts.
  std::shared_ptr<once::SetOnce<std::shared_ptr<AgentSessions>>> agents =
      std::make_shared<once::SetOnce<std::shared_ptr<AgentSessions>>>();
  // Set at most once, by the service start outside the probe build; the commands and the
  // shutdown read it.
  std::shared_ptr<once::SetOnce<std::shared_ptr<const companion::CompanionService>>> companion =
      std::make_shared<once::SetOnce<std::shared_ptr<const companion::CompanionService>>>();
  // The entry columns the report reads, kept in memory; read whole by a worker at the start
  // (orchestrator::start) or by the first report, then kept current by each report.
  std::shared_ptr<tavo_storage::ReportRows> report_rows = std::make_shared<tavo_storage::ReportRows>();
  // The test seam of the feedback and media requests (the webhook service holds its own copy).
  webhooks_ipc::DeliveryTestSeam outgoing_seam{};

  // Time zone, store (an unreadable one moved aside), locale and billing defaults, then the
  // secret store: memory in the probe build or when TAVO_SECRET_STORE is exactly "memory",
  // else the credential store; then the foreground tracker, the idle source and the activity
  // capture (not started). Fails only when the store cannot be opened.
  static tavo_storage::StoreResult<Services> start(const paths::AppPaths& paths, const settings::AppSettings& settings,
                                                   bool demo, ServiceProviders providers);
};

// Whether TAVO_SECRET_STORE asks for the memory backend.
bool memory_secrets_requested();

// The entries that agent session tracking holds for its live sessions; empty while it is not
// running.
std::set<std::string> agent_session_entry_ids(const Services& services);

}  // namespace tavo_app::services
