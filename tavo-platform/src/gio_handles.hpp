#pragma once
// Owning handles for GLib objects and the bus connection the D-Bus probes share.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <utility>

#include "tavo_core/result.hpp"

namespace tavo_platform::gio {

template <class T>
void release(T* object);
template <>
inline void release(GVariant* object) { g_variant_unref(object); }
template <>
inline void release(GDBusConnection* object) { g_object_unref(object); }
template <>
inline void release(GMainContext* object) { g_main_context_unref(object); }
template <>
inline void release(GMainLoop* object) { g_main_loop_unref(object); }

// Owns one reference.
template <class T>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* object) : object_(object) {}
  Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_ != nullptr) release(std::exchange(object_, nullptr));
  }

 private:
  T* object_ = nullptr;
};

// The error's message, the error freed.
inline std::string take_message(GError* error) {
  if (error == nullptr) return "unknown error";
  std::string message = error->message != nullptr ? error->message : "unknown error";
  g_error_free(error);
  return message;
}

// A private connection to the bus of that type, or to the message bus at the address. Private,
// so that a bus going away closes only this connection (the shared singletons end the
// process on close).
inline tavo_core::Result<Owned<GDBusConnection>, std::string> connect_bus(GBusType type,
                                                                          const std::optional<std::string>& address) {
  GError* error = nullptr;
  std::string target;
  if (address) {
    target = *address;
  } else {
    gchar* found = g_dbus_address_get_for_bus_sync(type, nullptr, &error);
    if (found == nullptr) return tavo_core::err(take_message(error));
    target = found;
    g_free(found);
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      target.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) return tavo_core::err(take_message(error));
  return Owned<GDBusConnection>(bus);
}

}  // namespace tavo_platform::gio
