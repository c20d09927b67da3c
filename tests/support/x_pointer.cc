/*
 * Drives the X pointer through xdotool while pumping the UI loop, reads single screen pixels
 * through GDK, and builds a horizontal press, drag and release out of one xdotool command line.
 */
#include "tests/support/x_pointer.h"

#include <gdk/gdk.h>
#include <glib.h>

#include "tests/support/ui_driver.h"

namespace zl::test {

bool XPointer::Xdotool(std::vector<std::string> args) {
  std::string program = "xdotool";
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr))
    return false;
  struct Exit {
    bool done = false;
    gint status = -1;
  } exit;
  // GLib's child watch reaps the child; its callback runs from the pumped loop and stores the
  // status in `exit`.
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto* exit = static_cast<Exit*>(data);
        exit->done = true;
        exit->status = status;
        g_spawn_close_pid(child);
      },
      &exit);
  UiDriver::PumpUntil([&] { return exit.done; }, base::TimeDelta::FromSeconds(30));
  // g_spawn_check_wait_status is true only for a normal exit with status 0.
  return exit.done && g_spawn_check_wait_status(exit.status, nullptr);
}

uint32_t XPointer::ScreenPixel(POINT screen) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screen.x, screen.y, 1, 1);
  if (!pixbuf) return 0xFFFFFFFFu;
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  // Bytes 0 to 2 are red, green and blue, so a pixel that was read is at most 0xFFFFFF and never
  // equals the failure value.
  const uint32_t rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(pixbuf);
  return rgb;
}

bool XPointer::Slide(POINT from, POINT to, int millis) {
  constexpr int kSteps = 12;
  std::vector<std::string> args = {"mousemove", std::to_string(from.x), std::to_string(from.y),
                                   "mousedown", "1"};
  for (int i = 1; i <= kSteps; ++i)
    args.insert(args.end(),
                {"sleep", std::to_string(millis / kSteps / 1000.0), "mousemove",
                 std::to_string(from.x + (to.x - from.x) * i / kSteps), std::to_string(from.y)});
  args.insert(args.end(), {"sleep", "0.1", "mouseup", "1"});
  return Xdotool(args);
}

}  // namespace zl::test
