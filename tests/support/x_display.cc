/*
 * Runs programs such as xdotool through GLib while the UI loop keeps pumping, so the events they
 * cause on the X display are handled as they happen. On that it builds waits for mapping and
 * focus, clicks, and drags from a second X client. DragSource starts its program in the
 * constructor, finds its window through xdotool and ends it in the destructor.
 */
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/orvo/font_system.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/skindo/window/window_api.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

// Last: the X11 headers define macros that other headers trip over.
#include <gdk/gdkx.h>

namespace zl::test {

int RunPumping(const std::vector<std::string>& args, std::string* out) {
  std::vector<char*> argv;
  // The pointers point into `args`, which outlives the spawn.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  gint out_fd = -1;
  // DO_NOT_REAP_CHILD leaves the child for the waitpid below, which reads its status; a stdout
  // pipe is made only when `out` is given.
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
          nullptr, &pid, nullptr, out ? &out_fd : nullptr, nullptr, nullptr))
    return -1;
  int status = -1;
  bool done = false;
  UiDriver::PumpUntil(
      [&] {
        if (waitpid(pid, &status, WNOHANG) == pid) done = true;
        return done;
      },
      base::TimeDelta::FromSeconds(20));
  if (out && out_fd >= 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(out_fd, buffer, sizeof buffer)) > 0) out->append(buffer, n);
    close(out_fd);
  }
  g_spawn_close_pid(pid);
  // A child ended by a signal, or one still running after 20 seconds, gives -1.
  return done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunPumping(args);
}

std::string Num(long value) { return std::to_string(value); }

bool WaitUntilMapped(HWND hwnd) {
  GtkWidget* widget = DuiLib::GtkBackend::Current()->GetGtkWindow(hwnd);
  const bool shown = UiDriver::PumpUntil(
      [&] { return widget && gtk_widget_get_mapped(widget) && ::GetActiveWindow() == hwnd; });
  // These 200 ms of pumping run even when the wait failed.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
  return shown;
}

POINT ScreenCenterOf(HWND hwnd, const std::wstring& name) {
  const HWND holder = UiDriver::WindowOf(hwnd, name);
  POINT point = UiDriver::CenterOf(hwnd, name).value_or(POINT{-1, -1});
  ::ClientToScreen(holder, &point);
  return point;
}

bool ClickOnScreen(POINT screen, int button) {
  return Xdotool({"mousemove", "--sync", Num(screen.x), Num(screen.y), "click", Num(button)}) == 0;
}

bool WaitForXFocus(HWND hwnd) {
  GtkWidget* widget = DuiLib::GtkBackend::Current()->GetGtkWindow(hwnd);
  if (!widget || !UiDriver::PumpUntil([&] { return gtk_widget_get_mapped(widget); })) return false;
  // The X window id as decimal text, the form xdotool getwindowfocus prints.
  const std::string id =
      Num(static_cast<long>(gdk_x11_window_get_xid(gtk_widget_get_window(widget))));
  return UiDriver::PumpUntil([&] {
    std::string focus;
    RunPumping({"xdotool", "getwindowfocus"}, &focus);
    // The server's focus, taken from the first output line, and GTK's own active flag must both
    // point at the window.
    return focus.substr(0, focus.find('\n')) == id && gtk_window_is_active(GTK_WINDOW(widget));
  });
}

void PumpPendingXEvents() {
  // gdk_display_sync is one round trip, so the events for every request sent so far are queued
  // before the pumping starts.
  gdk_display_sync(gdk_display_get_default());
  UiDriver::PumpUntil([] { return !gdk_events_pending(); });
  UiDriver::PumpUntilIdle();
}

DragSource::DragSource(const std::string& program, const std::string& file, POINT at) : at_(at) {
  std::vector<std::string> args{program, Num(at.x), Num(at.y), file};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  // Without G_SPAWN_SEARCH_PATH, `program` is taken as a path rather than searched in PATH; when
  // spawning fails, pid_ stays 0 and id_ empty.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                     &pid, nullptr))
    return;
  pid_ = pid;
  std::string out;
  // --sync makes xdotool wait until a visible window of that name exists before it prints the id.
  RunPumping({"xdotool", "search", "--sync", "--onlyvisible", "--name", "zl-drag-source"}, &out);
  id_ = out.substr(0, out.find('\n'));
}

DragSource::~DragSource() {
  if (!pid_) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  g_spawn_close_pid(pid_);
}

bool DragSource::DragTo(POINT target, POINT first_step) const {
  // The press lands 40 pixels right of and below `at_`, inside the source window. With `at_` (100,
  // 100) and the default first step, the button goes down at (140, 140), the pointer moves to
  // (100, 60), then 10 pixels above-left of the target and onto it, with one second of pauses in
  // all.
  const POINT from{at_.x + 40, at_.y + 40};
  return Xdotool({"mousemove",
                  "--sync",
                  Num(from.x),
                  Num(from.y),
                  "mousedown",
                  "1",
                  "sleep",
                  "0.2",
                  "mousemove",
                  "--sync",
                  Num(from.x + first_step.x),
                  Num(from.y + first_step.y),
                  "sleep",
                  "0.2",
                  "mousemove",
                  "--sync",
                  Num(target.x - 10),
                  Num(target.y - 10),
                  "sleep",
                  "0.3",
                  "mousemove",
                  "--sync",
                  Num(target.x),
                  Num(target.y),
                  "sleep",
                  "0.3",
                  "mouseup",
                  "1"}) == 0;
}

void UseGtkBackend() {
  setenv("ZL_UI_BACKEND", "gtk", 1);
  // No accessibility bus on the test display.
  setenv("NO_AT_BRIDGE", "1", 1);
  Orvo::FontSystem::LoadAliasFile((StageDir() / "data/zl-fonts.conf").string());
}

}  // namespace zl::test
