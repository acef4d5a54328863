#pragma once
// The application's phone companion service: what the service start makes of the companion
// folder, the suite's shared folder, the credential store, the store and the importer; the
// opening of the companion core, once, on first use; the start task; and the stop at quit.
// The core's asynchronous side (the opening, the handle the commands use) is in the private
// services/companion_state.hpp, which includes Asio.
//
// Threads: the record is read from any thread; create_service blocks on the catalog-state file
// (the service start's thread); spawn_start returns at once; shutdown blocks (the quit's
// thread, never an async runtime thread).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/services/companion_host.hpp"
#include "zarvo_remote/companion/key_store.hpp"

namespace tavo_app::runtime {
class Runtime;
}

namespace tavo_app::services::companion {

inline constexpr std::string_view kServiceLogTarget = "tavo_app::services::companion";
inline constexpr std::string_view kSwitchedOffText = "Zarvo Remote ist auf diesem Rechner ausgeschaltet.";
inline constexpr std::string_view kUnreadableText = "Die Kopplungen von Zarvo Remote konnten nicht gelesen werden.";
inline constexpr std::string_view kPairingFailedText =
    "Der QR-Code konnte nicht erstellt werden. Ist der Schlüsselspeicher des Systems entsperrt?";
// The most the quit waits for the companion to stop.
inline constexpr std::chrono::milliseconds kShutdownLimit{3000};

// Defined in services/companion_state.hpp.
struct Opener;
struct CoreSlot;

// Kept in the application's services for the life of the process.
struct CompanionService {
  // Empty normally; without the suite container, the translated "remote.noSuite" text.
  std::string unavailable;
  std::optional<std::filesystem::path> shared_folder;
  std::shared_ptr<const Opener> opener;  // none without the suite container
  std::shared_ptr<CoreSlot> core;        // the opened core, set at most once
};

struct ServiceParts {
  std::filesystem::path companion_folder;  // <data folder>/companion
  std::filesystem::path shared_folder;     // <suite container>/remote
  std::shared_ptr<zarvo_remote::companion::KeyStore> key_store;
  StoreAccess store;
  std::shared_ptr<RemoteEntryImporter> importer;
  // Asks for a snapshot without the data-changed flag; any thread.
  std::function<void()> notify;
};

// The service over the application's host (reading catalog-state.json) and its key store.
std::shared_ptr<const CompanionService> create_service(ServiceParts parts);
// The service without a core: every command answers `text`.
std::shared_ptr<const CompanionService> unavailable_service(std::string text);

// The start task on the runtime: opens the core, runs one supervisor pass and starts the loop.
void spawn_start(std::shared_ptr<const CompanionService> service, runtime::Runtime& runtime);

// The stop at quit, waited for at most kShutdownLimit: the supervisor ends, the listener stops,
// the port file goes. Nothing when the core was never opened.
void shutdown(const CompanionService& service, runtime::Runtime& runtime);

}  // namespace tavo_app::services::companion
