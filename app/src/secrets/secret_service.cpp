// The Secret Service backend over libsecret's synchronous calls. The schema is ours, so items
// of other programs never match: lookups go by the two attributes, not by the label.

#include <libsecret/secret.h>

#include <string>

#include "tavo_app/secrets/secret_store.hpp"

namespace tavo_app::secrets {

namespace {

const SecretSchema* tavo_schema() {
  static const SecretSchema schema = {
      "app.quabil.tavo.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

BackendFailure failure(std::string step, GError* error) {
  BackendFailure out{std::move(step), error && error->message ? error->message : "unknown error"};
  if (error) g_error_free(error);
  return out;
}

class SecretServiceBackend final : public SecretBackend {
 public:
  BackendResult<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    const std::string s(service), a(account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(tavo_schema(), nullptr, &error, "service", s.c_str(), "account",
                                                a.c_str(), nullptr);
    if (error) return tavo_core::err(failure("read", error));
    if (!secret) return std::optional<std::string>();
    std::string text(secret);
    secret_password_free(secret);
    if (text.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
  }

  BackendResult<void> write(std::string_view service, std::string_view account, std::string_view secret) override {
    const std::string s(service), a(account), value(secret);
    const std::string label = a + "." + s;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(tavo_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       value.c_str(), nullptr, &error, "service", s.c_str(),
                                                       "account", a.c_str(), nullptr);
    if (error || !stored) return tavo_core::err(failure("write", error));
    return {};
  }

  BackendResult<void> remove(std::string_view service, std::string_view account) override {
    const std::string s(service), a(account);
    GError* error = nullptr;
    // False without an error means there was nothing to delete, which is success.
    secret_password_clear_sync(tavo_schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return tavo_core::err(failure("delete", error));
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretBackend> make_secret_service_backend() { return std::make_unique<SecretServiceBackend>(); }

}  // namespace tavo_app::secrets
