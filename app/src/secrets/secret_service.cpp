// The Secret Service backend over libsecret's synchronous calls. The schema is ours, so items
// of other programs never match: lookups go by the two attributes, not by the label.

#include <libsecret/secret.h>

#include <string>
#include <utility>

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

// Items found by a search, released with the list.
class FoundItems {
 public:
  explicit FoundItems(GList* items) : items_(items) {}
  FoundItems(FoundItems&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
  FoundItems& operator=(FoundItems&&) = delete;
  FoundItems(const FoundItems&) = delete;
  FoundItems& operator=(const FoundItems&) = delete;
  ~FoundItems() { g_list_free_full(items_, g_object_unref); }

  GList* items() const { return items_; }

 private:
  GList* items_;
};

// Our items under the two attributes, unlocked where the keyring lets that happen. libsecret
// leaves a locked item out of a lookup and out of a removal without an error, which would read
// as "no secret" (a delivery sent unsigned) and report a secret cleared that is still there: an
// item that stays locked fails the step instead.
BackendResult<FoundItems> unlocked_items(std::string step, const std::string& service, const std::string& account,
                                         bool with_secrets) {
  GHashTable* attributes =
      secret_attributes_build(tavo_schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                    (with_secrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
  GError* error = nullptr;
  GList* found = secret_service_search_sync(nullptr, tavo_schema(), attributes, flags, nullptr, &error);
  g_hash_table_unref(attributes);
  FoundItems items(found);
  if (error) return tavo_core::err(failure(std::move(step), error));
  for (GList* item = items.items(); item != nullptr; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) {
      return tavo_core::err(BackendFailure{std::move(step), "the keyring holding the secret is locked"});
    }
  }
  return items;
}

class SecretServiceBackend final : public SecretBackend {
 public:
  BackendResult<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    TAVO_ASSIGN_OR_RETURN(auto found, unlocked_items("read", std::string(service), std::string(account), true));
    if (found.items() == nullptr) return std::optional<std::string>();
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(found.items()->data));
    if (value == nullptr) return std::optional<std::string>();
    const gchar* text = secret_value_get_text(value);
    std::string secret = text != nullptr ? text : "";
    secret_value_unref(value);
    if (secret.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(secret));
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
    // No item means there was nothing to delete, which is success.
    TAVO_ASSIGN_OR_RETURN(auto found, unlocked_items("delete", std::string(service), std::string(account), false));
    for (GList* item = found.items(); item != nullptr; item = item->next) {
      GError* error = nullptr;
      if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &error)) return tavo_core::err(failure("delete", error));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretBackend> make_secret_service_backend() { return std::make_unique<SecretServiceBackend>(); }

}  // namespace tavo_app::secrets
