// A StatusNotifierWatcher and host for the display tests: owns
// org.kde.StatusNotifierWatcher on the session bus ($DBUS_SESSION_BUS_ADDRESS),
// takes item registrations and acts for the desktop on the last item
// registered. Prints "ready" once it owns the name, then answers one line
// per command read from standard input:
//   show            -> "title=<Title>|icon=<picture file>|menu=<label>,<label>"
//                      of the item, or "none" before one registered
//   click <label>   -> "ok" once the menu item's "clicked" event was sent
//   secondary       -> "ok" once SecondaryActivate was called
// Errors answer "error <text>".
#include <gio/gio.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kWatcherXml[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

struct Item {
  std::string bus;
  std::string path;
};

GDBusConnection* g_connection = nullptr;
Item g_item;

// Makes a blocking call on the shared connection and waits at most 10000 ms. On failure it returns
// null and overwrites error_text with the message. On success it leaves error_text alone, so
// several calls can share one string and the last failure is the one reported. The caller owns and
// must unref a non-null reply.
GVariant* Call(const std::string& bus, const std::string& path, const char* interface_name,
               const char* method, GVariant* arguments, const char* reply_type,
               std::string* error_text) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(g_connection, bus.c_str(), path.c_str(), interface_name, method,
                                  arguments, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (error) {
    *error_text = error->message;
    g_error_free(error);
  }
  return reply;
}

// Reads one property of the current item through Properties.Get and unwraps the (v) reply. Returns
// an empty string when the call fails. g_variant_get_string also accepts object paths, so the Menu
// property is read the same way as the text properties.
std::string ItemProperty(const char* name, std::string* error) {
  GVariant* reply = Call(g_item.bus, g_item.path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)", error);
  if (!reply) return {};
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// The labels and ids of the menu's items, depth first.
void CollectItems(GVariant* layout, std::vector<std::pair<std::string, int>>* items) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  // An entry with no label is not listed, but its children are still walked.
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  const gchar* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label)) items->emplace_back(label, id);
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  while ((child = g_variant_iter_next_value(&iter))) {
    // The children come as av, so each one is unwrapped from its variant before recursing.
    GVariant* inner = g_variant_get_variant(child);
    CollectItems(inner, items);
    g_variant_unref(inner);
    g_variant_unref(child);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
}

// Asks for the layout from the root id 0 with depth -1, which is the whole tree, and with an empty
// property list, which means all properties. An item with no Menu, or a failed call, gives an
// empty list. The revision is read only to get past it.
std::vector<std::pair<std::string, int>> MenuItems(std::string* error) {
  std::vector<std::pair<std::string, int>> items;
  const std::string menu = ItemProperty("Menu", error);
  if (menu.empty()) return items;
  GVariant* reply =
      Call(g_item.bus, menu, "com.canonical.dbusmenu", "GetLayout",
           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))", error);
  if (!reply) return items;
  guint32 revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  CollectItems(layout, &items);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return items;
}

std::string Show() {
  // An empty bus means nothing has registered yet, because each registration sets a non-empty bus.
  if (g_item.bus.empty()) return "none";
  std::string error;
  const std::string title = ItemProperty("Title", &error);
  // If any of these reads fails, the whole answer becomes one "error" line carrying the last
  // message.
  const std::string theme = ItemProperty("IconThemePath", &error);
  const std::string icon = ItemProperty("IconName", &error);
  std::string menu;
  // Joins the labels in depth-first order, so labels "Open" and "Quit" give "Open,Quit".
  for (const auto& [label, id] : MenuItems(&error)) menu += (menu.empty() ? "" : ",") + label;
  if (!error.empty()) return "error " + error;
  // The picture file is built as theme/name.png, so theme "/tmp/icons" and name "app" give
  // "/tmp/icons/app.png". An empty icon name leaves "icon=" empty.
  return "title=" + title + "|icon=" + (icon.empty() ? "" : theme + "/" + icon + ".png") +
         "|menu=" + menu;
}

std::string Click(const std::string& wanted) {
  std::string error;
  // When labels repeat, the first one in depth-first order is clicked.
  for (const auto& [label, id] : MenuItems(&error)) {
    if (label != wanted) continue;
    GVariant* reply =
        Call(g_item.bus, ItemProperty("Menu", &error), "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, &error);
    if (!reply) return "error " + error;
    g_variant_unref(reply);
    return "ok";
  }
  // A failed layout read makes this answer "error no item <label>" followed by that error;
  // otherwise the error part is empty.
  return "error no item " + wanted + " " + error;
}

std::string Secondary() {
  std::string error;
  GVariant* reply = Call(g_item.bus, g_item.path, "org.kde.StatusNotifierItem", "SecondaryActivate",
                         g_variant_new("(ii)", 0, 0), nullptr, &error);
  if (!reply) return "error " + error;
  g_variant_unref(reply);
  return "ok";
}

// Answers every method with an empty reply. Only RegisterStatusNotifierItem changes state: each
// call replaces g_item, so only the last item is kept. A host registration is accepted and then
// ignored.
void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
              const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
              gpointer) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // Items name either their object path (on the sender) or a bus name.
    if (service[0] == '/')
      g_item = {sender, service};
    else
      g_item = {service, "/StatusNotifierItem"};
    g_dbus_connection_emit_signal(g_connection, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (g_item.bus + g_item.path).c_str()),
                                  nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The two named properties have fixed values, and every other name gets the item list. The list is
// empty before a registration and holds one bus+path entry after it.
GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* property, GError**, gpointer) {
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  const std::string item = g_item.bus + g_item.path;
  const gchar* items[] = {item.c_str(), nullptr};
  // With length 0 the array is not read. With length 1 the string is copied into the variant, so
  // the local item may go out of scope.
  return g_variant_new_strv(items, g_item.bus.empty() ? 0 : 1);
}

// Reads one line per wake-up. End of input or a read error quits the loop, which makes main
// return.
gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  // g_strchomp strips the trailing newline in place, and the copy is made before the line is
  // freed.
  std::string command = g_strchomp(line);
  g_free(line);
  if (command == "show")
    std::cout << Show() << std::endl;
  else if (command.starts_with("click "))
    std::cout << Click(command.substr(6)) << std::endl;
  else if (command == "secondary")
    std::cout << Secondary() << std::endl;
  else
    std::cout << "error unknown command" << std::endl;
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* error = nullptr;
  g_connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!g_connection) {
    std::cout << "error " << error->message << std::endl;
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  // Method and property handlers only; the interface has no writable property, so no setter is
  // given.
  static const GDBusInterfaceVTable vtable = {&OnMethod, &OnProperty, nullptr, {}};
  // The object is exported before the name is requested, so it is already served once "ready" is
  // printed.
  g_dbus_connection_register_object(g_connection, "/StatusNotifierWatcher", node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      g_connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer) { std::cout << "ready" << std::endl; },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::cout << "error name taken" << std::endl;
      },
      nullptr, nullptr);
  // Standard input is fd 0. Watching G_IO_HUP as well makes a closed input reach OnInput, which
  // then quits.
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &OnInput, loop);
  g_main_loop_run(loop);
  // Ends with its standard input, as the test ends it.
  return 0;
}
