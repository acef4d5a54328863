#include "tavo_app/services/services.hpp"

#include <date/tz.h>
#include <cstdlib>
#include <utility>

#include "tavo_app/services/activity_store.hpp"
#include "tavo_app/services/platform.hpp"
#include "tavo_app/services/webhook_service.hpp"
#include "tavo_core/locale/system.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/db.hpp"

namespace tavo_app::services {

tavo_core::calc::calendar::Calendar SharedCalendar::read() const {
  auto calendar = *calendar_.lock_shared();
  if (calendar.first_weekday < 1 || calendar.first_weekday > 7) calendar.first_weekday = 1;
  return calendar;
}

void SharedCalendar::replace(tavo_core::calc::calendar::Calendar calendar) {
  *calendar_.lock() = calendar;
}

bool memory_secrets_requested() {
  const char* value = std::getenv("TAVO_SECRET_STORE");
  return value && std::string_view(value) == "memory";
}

tavo_storage::StoreResult<Services> Services::start(const paths::AppPaths& paths, const settings::AppSettings& settings,
                                                    bool /*demo*/, ServiceProviders providers) {
  const date::time_zone* zone = tavo_core::locale::user_time_zone();
  tavo_core::log::info(kLogTarget, "time zone: {}", zone ? std::string(zone->name()) : std::string("UTC"));

  TAVO_ASSIGN_OR_RETURN(auto opened, tavo_storage::db::open_or_recover(paths.store_file(), zone));
  if (opened.moved_aside) {
    tavo_core::log::error(kLogTarget, "store was unreadable — moved aside to {}, fresh store active",
                          opened.moved_aside->string());
  }

  tavo_core::locale::Locale locale = tavo_core::locale::system_locale();
  auto billing = std::make_shared<SharedBillingDefaults>();
  update_billing_defaults(*billing, settings, locale.tag);

  secrets::Secrets secrets = providers.probe_build || memory_secrets_requested() ? secrets::Secrets::in_memory()
                                                                                 : secrets::Secrets::with_credential_store();

  auto seam = webhooks_ipc::delivery_test_seam(providers.automation);
  if (!providers.webhooks && !providers.probe_build) {
    providers.webhooks =
        webhooks_ipc::webhook_dispatch(opened.store, {paths.store_file(), std::nullopt}, secrets, billing, seam);
  }
  if (!providers.foreground && providers.platform) providers.foreground = start_foreground_tracker();
  if (providers.foreground) {
    const auto status = foreground_status(*providers.foreground);
    tavo_core::log::info(kLogTarget, "foreground tracker: {}", status.available ? std::string("available") : status.notice);
  }
  if (!providers.idle && providers.platform) {
    // The selection logs the chosen source itself.
    providers.idle = tavo_platform::idle::select_source();
  }
  if (providers.idle) {
    tavo_core::log::info(kLogTarget, "idle source: {}",
                         tavo_platform::idle::debug_name(providers.idle->capability().backend));
  }
  if (!providers.capture && providers.platform && providers.foreground && providers.idle) {
    providers.capture =
        make_activity_capture(store_activity_store(opened.store), providers.foreground, providers.idle);
  }

  Services services{
      std::move(opened.store),
      std::move(opened.moved_aside),
      locale,
      std::make_shared<SharedCalendar>(tavo_core::calc::calendar::Calendar{zone, locale.first_weekday}),
      std::move(billing),
      std::move(secrets),
      std::move(providers.webhooks),
      std::move(providers.foreground),
      std::move(providers.idle),
      std::move(providers.capture),
  };
  services.outgoing_seam = std::move(seam);
  return services;
}

std::set<std::string> agent_session_entry_ids(const Services& services) {
  const auto* tracking = services.agents->get();
  if (!tracking || !*tracking) return {};
  return (*tracking)->live_entry_ids();
}

}  // namespace tavo_app::services
