#include "tavo_app/secrets/secret_store.hpp"

#include <map>
#include <utility>

#include "tavo_app/text/translate.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::secrets {

namespace {

class MemoryBackend final : public SecretBackend {
 public:
  BackendResult<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto it = map_.find({std::string(service), std::string(account)});
    if (it == map_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  BackendResult<void> write(std::string_view service, std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    map_[{std::string(service), std::string(account)}] = std::string(secret);
    return {};
  }
  BackendResult<void> remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    map_.erase({std::string(service), std::string(account)});
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> map_;
};

template <class T>
SecretResult<T> user_facing(const SecretStore& store, BackendResult<T> result) {
  if (!result) return tavo_core::err(store.unavailable_error(result.error().step, result.error().detail));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

std::unique_ptr<SecretBackend> make_memory_backend() { return std::make_unique<MemoryBackend>(); }

SecretStore::SecretStore(Kind kind, std::unique_ptr<SecretBackend> backend) : kind_(kind), backend_(std::move(backend)) {}

SecretResult<std::optional<std::string>> SecretStore::read(std::string_view service, std::string_view account) const {
  return user_facing(*this, backend_->read(service, account));
}

SecretResult<void> SecretStore::write(std::string_view service, std::string_view account, std::string_view secret) const {
  return user_facing(*this, backend_->write(service, account, secret));
}

SecretResult<void> SecretStore::remove(std::string_view service, std::string_view account) const {
  return user_facing(*this, backend_->remove(service, account));
}

std::string SecretStore::unavailable_error(std::string_view step, std::string_view detail) const {
  tavo_core::log::warn(kLogTarget, "credential store {}: {}", step, detail);
  const auto language = language_.copy();
  return text::translate_with_args(language ? language() : std::string("en"), "secrets.error.unavailable");
}

void SecretStore::follow_language(std::function<std::string()> language) const {
  *language_.lock() = std::move(language);
}

Secrets Secrets::with_credential_store() {
  return with_backend(SecretStore::Kind::credential_store, make_secret_service_backend());
}

Secrets Secrets::in_memory() { return with_backend(SecretStore::Kind::memory, make_memory_backend()); }

Secrets Secrets::with_backend(SecretStore::Kind kind, std::unique_ptr<SecretBackend> backend) {
  Secrets secrets;
  secrets.store = std::make_shared<SecretStore>(kind, std::move(backend));
  return secrets;
}

SecretResult<std::optional<std::string>> read_backup_password(const Secrets& secrets) {
  auto read = secrets.store->read(kBackupService, kBackupAccount);
  // The store is asked before the cache lock is taken, so a slow store blocks no reader.
  std::lock_guard lock(secrets.cache->mutex);
  if (read) {
    secrets.cache->state = {BackupPasswordState::Kind::known, read->has_value(), {}};
  } else {
    secrets.cache->state = {BackupPasswordState::Kind::failed_at, false, std::chrono::steady_clock::now()};
  }
  return read;
}

SecretResult<void> write_backup_password(const Secrets& secrets, std::string_view password) {
  auto done = password.empty() ? secrets.store->remove(kBackupService, kBackupAccount)
                               : secrets.store->write(kBackupService, kBackupAccount, password);
  if (!done) return done;
  std::lock_guard lock(secrets.cache->mutex);
  secrets.cache->state = {BackupPasswordState::Kind::known, !password.empty(), {}};
  return done;
}

bool has_backup_password(const Secrets& secrets) {
  return has_backup_password(secrets, std::chrono::steady_clock::now());
}

bool has_backup_password(const Secrets& secrets, std::chrono::steady_clock::time_point now) {
  {
    std::lock_guard lock(secrets.cache->mutex);
    const auto& state = secrets.cache->state;
    switch (state.kind) {
      case BackupPasswordState::Kind::known:
        return state.present;
      case BackupPasswordState::Kind::failed_at:
        if (now - state.failed < std::chrono::seconds(300)) return false;
        break;
      case BackupPasswordState::Kind::never_read:
        break;
    }
  }
  auto read = read_backup_password(secrets);
  return read && read->has_value();
}

SecretResult<std::optional<std::string>> WebhookSecretStore::get(std::string_view key) const {
  return secrets_.store->read(kWebhookSecretService, key);
}

SecretResult<void> WebhookSecretStore::set(std::string_view key, std::string_view secret) const {
  return secrets_.store->write(kWebhookSecretService, key, secret);
}

SecretResult<void> WebhookSecretStore::remove(std::string_view key) const {
  return secrets_.store->remove(kWebhookSecretService, key);
}

}  // namespace tavo_app::secrets
