/*
 * Opens a new connection to the bus address GIO reports for `type`, authenticating as a client and
 * registering with the bus, and passes ownership to a BusConnection that unrefs it.
 */
#include "ZLUtils/DBusConnection.h"

BusConnection ConnectPrivateBus(GBusType type, std::string* error) {
  GError* rawError = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, &rawError);
  GDBusConnection* bus =
      address
          ? g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &rawError)
          : nullptr;
  g_free(address);
  if (!bus) {
    if (error) *error = rawError ? rawError->message : "unknown";
    if (rawError) g_error_free(rawError);
    return nullptr;
  }
  // Turned off so that losing the bus leaves the process running.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return BusConnection(bus);
}
