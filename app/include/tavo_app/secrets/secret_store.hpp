#pragma once
// Secrets (the backup password, webhook signing secrets, companion keys) live outside every
// file of the application: in the desktop's credential store (the Secret Service), or for test
// runs in a process-local memory map. Each secret is addressed by a service and an account
// name. A credential-store failure reaches the user as one translated text.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/guarded.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::secrets {

inline constexpr std::string_view kLogTarget = "tavo_app::secrets";

inline constexpr std::string_view kBackupService = "app.quabil.tavo.backup";
inline constexpr std::string_view kBackupAccount = "backup-password";
inline constexpr std::string_view kWebhookSecretService = "app.quabil.tavo.webhook-secret";
inline constexpr std::string_view kRemoteService = "app.quabil.tavo.remote";

// A failure of a backend: the step ("open", "read", "write", "delete") and what went wrong.
struct BackendFailure {
  std::string step;
  std::string detail;
};

template <class T>
using BackendResult = tavo_core::Result<T, BackendFailure>;

// One place that keeps secrets. An absent entry is no failure: read gives nothing, remove
// succeeds.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // An entry holding the empty text reads as nothing where the backend says so.
  virtual BackendResult<std::optional<std::string>> read(std::string_view service, std::string_view account) = 0;
  virtual BackendResult<void> write(std::string_view service, std::string_view account, std::string_view secret) = 0;
  virtual BackendResult<void> remove(std::string_view service, std::string_view account) = 0;
};

// The Secret Service through libsecret: one item per (service, account), both stored as
// attributes of the schema "app.quabil.tavo.Secret", labelled "<account>.<service>", in the
// default collection. An empty stored secret reads as nothing.
std::unique_ptr<SecretBackend> make_secret_service_backend();
// A map behind a mutex: empty at creation, lost at exit, never written anywhere.
std::unique_ptr<SecretBackend> make_memory_backend();

template <class T>
using SecretResult = tavo_core::Result<T, std::string>;

class SecretStore {
 public:
  enum class Kind { credential_store, memory };

  SecretStore(Kind kind, std::unique_ptr<SecretBackend> backend);

  Kind kind() const { return kind_; }
  // Failures come back as unavailable_error's text.
  SecretResult<std::optional<std::string>> read(std::string_view service, std::string_view account) const;
  SecretResult<void> write(std::string_view service, std::string_view account, std::string_view secret) const;
  // "delete" is a keyword, hence the name.
  SecretResult<void> remove(std::string_view service, std::string_view account) const;

  // Logs "credential store {step}: {detail}" as a warning and gives the translated
  // "secrets.error.unavailable" text of the current interface language.
  std::string unavailable_error(std::string_view step, std::string_view detail) const;
  // Where the interface language ("de" or "en") is read when a failure is worded; English
  // until set. The source is called without any lock of this store held, and the store is
  // never called under a lock of the application state. Any thread.
  void follow_language(std::function<std::string()> language) const;

 private:
  Kind kind_;
  std::unique_ptr<SecretBackend> backend_;
  tavo_core::Guarded<std::function<std::string()>> language_;
};

// What is known about the stored backup password.
struct BackupPasswordState {
  enum class Kind { never_read, known, failed_at };
  Kind kind = Kind::never_read;
  bool present = false;                           // known
  std::chrono::steady_clock::time_point failed;  // failed_at
};

// The handle the services share; copies see the same store and the same cache.
struct Secrets {
  std::shared_ptr<SecretStore> store;
  struct Cache {
    std::mutex mutex;
    BackupPasswordState state;
  };
  std::shared_ptr<Cache> cache = std::make_shared<Cache>();

  static Secrets with_credential_store();
  static Secrets in_memory();
  // Over any backend (tests count or fail calls with their own).
  static Secrets with_backend(SecretStore::Kind kind, std::unique_ptr<SecretBackend> backend);
};

// Reads the password and records the outcome in the cache.
SecretResult<std::optional<std::string>> read_backup_password(const Secrets& secrets);
// A non-empty password is written, an empty one removes the entry; on success the cache
// knows whether one is stored, on failure the cache stays as it was.
SecretResult<void> write_backup_password(const Secrets& secrets, std::string_view password);
// From the cache: read once when never read, and again when the last failed read is at
// least 300 s old; false meanwhile.
bool has_backup_password(const Secrets& secrets);
bool has_backup_password(const Secrets& secrets, std::chrono::steady_clock::time_point now);

// The webhook service's secrets, under the service "app.quabil.tavo.webhook-secret".
class WebhookSecretStore {
 public:
  explicit WebhookSecretStore(Secrets secrets) : secrets_(std::move(secrets)) {}
  SecretResult<std::optional<std::string>> get(std::string_view key) const;
  SecretResult<void> set(std::string_view key, std::string_view secret) const;
  SecretResult<void> remove(std::string_view key) const;

 private:
  Secrets secrets_;
};

}  // namespace tavo_app::secrets
