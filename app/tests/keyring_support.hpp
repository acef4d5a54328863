#pragma once
// The real Secret Service of a keyring test's CTest entry (gnome-keyring on its private session
// bus, app/tests/with_keyring.sh): an item read back with secret-tool, and the login keyring
// locked and unlocked over D-Bus as the desktop does it, without a prompt.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace tavo_app::testing {

// What secret-tool prints for the item of the service and account; empty when there is none.
inline std::string secret_tool_lookup(std::string_view service, std::string_view account) {
  const std::string command = "secret-tool lookup service '" + std::string(service) + "' account '" + std::string(account) + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

inline constexpr char kLoginCollection[] = "/org/freedesktop/secrets/collection/login";

// A call to the Secret Service on the session bus; false with the error printed when it fails.
inline bool keyring_call(const char* interface, const char* method, GVariant* parameters, GVariant** reply = nullptr) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    ADD_FAILURE() << "session bus: " << error->message;
    g_error_free(error);
    return false;
  }
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface,
                                                 method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  g_object_unref(bus);
  if (answer == nullptr) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
    return false;
  }
  if (reply != nullptr) {
    *reply = answer;
  } else {
    g_variant_unref(answer);
  }
  return true;
}

// Locks the login keyring, as the desktop does after a while; no prompt is involved.
inline bool lock_keyring() {
  const gchar* collections[] = {kLoginCollection};
  return keyring_call("org.freedesktop.Secret.Service", "Lock",
                      g_variant_new("(@ao)", g_variant_new_objv(collections, 1)));
}

// Unlocks it with its password (with_keyring.sh's), as a log-in does, without a prompt.
inline bool unlock_keyring() {
  GVariant* opened = nullptr;
  if (!keyring_call("org.freedesktop.Secret.Service", "OpenSession",
                    g_variant_new("(sv)", "plain", g_variant_new_string("")), &opened))
    return false;
  GVariant* output = nullptr;
  const gchar* session = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  const std::string password = "test-password";
  GVariant* secret = g_variant_new(
      "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
  const bool unlocked = keyring_call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                     "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", kLoginCollection, secret));
  g_variant_unref(output);
  g_variant_unref(opened);
  return unlocked;
}

}  // namespace tavo_app::testing
