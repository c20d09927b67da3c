#include "platform/skindo/window/gtk/deferred_theme.h"

#include <gtk/gtk.h>

// Made by glib-compile-resources from deferred_theme.gresource.xml.
extern "C" void zl_deferred_theme_register_resource();
extern "C" void zl_deferred_theme_unregister_resource();
extern "C" GResource* zl_deferred_theme_get_resource();

namespace DuiLib::gtk {

namespace {

bool g_deferred = false;
guint g_idle = 0;

constexpr char kDefaultThemePath[] = "/org/gtk/libgtk/theme/Adwaita/gtk.css";

// True when a look-up of the default theme finds the empty one.
bool EmptyThemeFound() {
  GBytes* found = g_resources_lookup_data(kDefaultThemePath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  GBytes* ours = g_resource_lookup_data(zl_deferred_theme_get_resource(), kDefaultThemePath,
                                        G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  const bool same = found && ours && g_bytes_equal(found, ours);
  if (found) g_bytes_unref(found);
  if (ours) g_bytes_unref(ours);
  return same;
}

}  // namespace

void DeferDefaultTheme() {
  if (g_deferred) return;
  // A look-up registers the resources that libraries declared; one registered
  // after them is looked up first.
  g_resources_get_info(kDefaultThemePath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
  zl_deferred_theme_register_resource();
  if (EmptyThemeFound()) {
    g_deferred = true;
  } else {
    zl_deferred_theme_unregister_resource();
  }
}

void LoadThemeWhenIdle() {
  if (!g_deferred || g_idle) return;
  // Below GTK's redraws, so the first frame goes out first.
  g_idle = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        g_idle = 0;
        LoadDeferredTheme();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void LoadDeferredTheme() {
  if (!g_deferred) return;
  g_deferred = false;
  if (g_idle) {
    g_source_remove(g_idle);
    g_idle = 0;
  }
  zl_deferred_theme_unregister_resource();
  // A changed theme name makes the settings load the named theme again.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_notify(G_OBJECT(settings), "gtk-theme-name");
}

bool ThemeDeferred() { return g_deferred; }

}  // namespace DuiLib::gtk
