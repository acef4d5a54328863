#pragma once
// The companion's secrets: the application's secret store under the companion's own service
// name, the entry name as the account; and the companion core's credential store over them,
// which adds nothing to the store's answers.
//
// Threads: any thread but the GTK main thread (the store may wait on D-Bus).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/secrets/secret_store.hpp"
#include "zarvo_remote/companion/key_store.hpp"

namespace tavo_app::services::companion {

class CompanionSecretStore {
 public:
  static constexpr std::string_view kService = "app.quabil.tavo.remote";

  explicit CompanionSecretStore(std::shared_ptr<secrets::SecretStore> store) : store_(std::move(store)) {}

  // Each is the store's own call and answer: a missing entry reads as none, removing one
  // that is missing succeeds.
  secrets::SecretResult<std::optional<std::string>> read(std::string_view account) const;
  secrets::SecretResult<void> write(std::string_view account, std::string_view secret) const;
  secrets::SecretResult<void> remove(std::string_view account) const;

 private:
  std::shared_ptr<secrets::SecretStore> store_;
};

std::shared_ptr<zarvo_remote::companion::KeyStore> companion_key_store(CompanionSecretStore secrets);

}  // namespace tavo_app::services::companion
