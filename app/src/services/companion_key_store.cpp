#include "tavo_app/services/companion_key_store.hpp"

namespace tavo_app::services::companion {
namespace {

class SecretKeyStore final : public zarvo_remote::companion::KeyStore {
 public:
  explicit SecretKeyStore(CompanionSecretStore secrets) : secrets_(std::move(secrets)) {}

  tavo_core::Result<std::optional<std::string>, std::string> get(const std::string& entry) override {
    return secrets_.read(entry);
  }
  tavo_core::Result<void, std::string> set(const std::string& entry, const std::string& value) override {
    return secrets_.write(entry, value);
  }
  tavo_core::Result<void, std::string> remove(const std::string& entry) override { return secrets_.remove(entry); }

 private:
  CompanionSecretStore secrets_;
};

}  // namespace

secrets::SecretResult<std::optional<std::string>> CompanionSecretStore::read(std::string_view account) const {
  return store_->read(kService, account);
}

secrets::SecretResult<void> CompanionSecretStore::write(std::string_view account, std::string_view secret) const {
  return store_->write(kService, account, secret);
}

secrets::SecretResult<void> CompanionSecretStore::remove(std::string_view account) const {
  return store_->remove(kService, account);
}

std::shared_ptr<zarvo_remote::companion::KeyStore> companion_key_store(CompanionSecretStore secrets) {
  return std::make_shared<SecretKeyStore>(std::move(secrets));
}

}  // namespace tavo_app::services::companion
