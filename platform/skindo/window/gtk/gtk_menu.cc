/*
 * Builds GTK menu widgets from a tree of the window layer's menu items, recursing into sub-menus.
 * Every command item is connected to one shared activate callback and carries its command id as
 * object data. MenuCommandOf reads that id back, which lets the callback tell the items apart.
 */
#include "platform/skindo/window/gtk/gtk_menu.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/fundo/strings.h"

namespace DuiLib::gtk {

namespace {

// The object-data key that both AddMenuItems and MenuCommandOf must use for the command id.
constexpr char kCommandKey[] = "zl-command";

}  // namespace

GtkWidget* AddMenuItems(GtkWidget* menu, const std::vector<MenuItem>& items, MenuChosen chosen,
                        void* data) {
  GtkWidget* first = nullptr;
  for (const MenuItem& item : items) {
    GtkWidget* widget = nullptr;
    if (item.flags & MF_SEPARATOR) {
      widget = gtk_separator_menu_item_new();
    } else {
      const std::string label = base::WideToUTF8(item.text);
      // Only items flagged as checked become check items, and they start active. Unchecked items
      // are plain menu items with no check box.
      if (item.flags & MF_CHECKED) {
        widget = gtk_check_menu_item_new_with_label(label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
      } else {
        widget = gtk_menu_item_new_with_label(label.c_str());
      }
      if (item.flags & (MF_GRAYED | MF_DISABLED)) gtk_widget_set_sensitive(widget, FALSE);
      if (item.flags & MF_POPUP) {
        GtkWidget* submenu = gtk_menu_new();
        // Sub-menus are filled depth first with the same callback and data. A command inside a
        // sub-menu that comes before any top-level command becomes the returned first item.
        GtkWidget* inner = AddMenuItems(submenu, item.children, chosen, data);
        if (!first) first = inner;
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
      } else {
        // The id is stored inside the pointer value itself. A widget with no data reads back as 0,
        // the same as an item whose id is 0.
        g_object_set_data(G_OBJECT(widget), kCommandKey, GUINT_TO_POINTER(item.id));
        g_signal_connect(widget, "activate", G_CALLBACK(chosen), data);
        if (!first) first = widget;
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return first;
}

UINT MenuCommandOf(GtkMenuItem* item) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
}

}  // namespace DuiLib::gtk
