// A separate X client for the display tests: it owns the clipboard with
// the given text, prints "ready" once it does, and ends when killed or
// after a minute.
//   zl-clip-source TEXT
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gtk_init(nullptr, nullptr);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, argv[1], -1);
  g_timeout_add_seconds(
      60,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
