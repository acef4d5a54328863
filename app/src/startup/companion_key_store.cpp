#include "tavo_app/startup/companion_key_store.hpp"

namespace tavo_app::startup {
namespace {

class SecretKeyStore final : public zarvo_remote::companion::KeyStore {
 public:
  explicit SecretKeyStore(host::CompanionSecretStore secrets) : secrets_(std::move(secrets)) {}

  tavo_core::Result<std::optional<std::string>, std::string> get(const std::string& entry) override {
    return secrets_.read(entry);
  }
  tavo_core::Result<void, std::string> set(const std::string& entry, const std::string& value) override {
    return secrets_.write(entry, value);
  }
  tavo_core::Result<void, std::string> remove(const std::string& entry) override { return secrets_.remove(entry); }

 private:
  host::CompanionSecretStore secrets_;
};

}  // namespace

std::shared_ptr<zarvo_remote::companion::KeyStore> companion_key_store(host::CompanionSecretStore secrets) {
  return std::make_shared<SecretKeyStore>(std::move(secrets));
}

}  // namespace tavo_app::startup
