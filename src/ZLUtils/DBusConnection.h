// Private connections to the message buses (GDBus), for the utilities that
// speak to the login manager and the file manager. A private connection,
// unlike GIO's shared one, never ends the process when the bus goes away.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using BusConnection = std::unique_ptr<GDBusConnection, GObjectUnref>;

// A new connection to the system or session bus (the addresses of
// DBUS_SYSTEM_BUS_ADDRESS / DBUS_SESSION_BUS_ADDRESS when set); null, with
// the reason in `error`, when there is none.
BusConnection ConnectPrivateBus(GBusType type, std::string* error);
