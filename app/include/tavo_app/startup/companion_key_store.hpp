#pragma once
// The companion core's credential store: the application's secret store under the companion's
// own service name, the entry name as the account. Adds nothing to the store's answers.
//
// Threads: any thread but the GTK main thread (the store may wait on D-Bus).

#include <memory>

#include "tavo_app/startup/host_callbacks.hpp"
#include "zarvo_remote/companion/key_store.hpp"

namespace tavo_app::startup {

std::shared_ptr<zarvo_remote::companion::KeyStore> companion_key_store(host::CompanionSecretStore secrets);

}  // namespace tavo_app::startup
