// Helpers for tests on a real X display (ctest label "display", run under
// xvfb-run): programs run while the UI loop keeps serving X events, xdotool,
// the lock that lets one test at a time use the display, and the choice of
// the GTK backend.
#pragma once

#include <string>
#include <vector>

#include "platform/skindo/core/win_types.h"
#include "tests/support/display_lock.h"

namespace zl::test {

// Runs a program (searched in PATH) to its end, at most 20 seconds, while the
// UI loop keeps serving X events; its exit code, or -1. `out` receives what
// it printed.
int RunPumping(const std::vector<std::string>& args, std::string* out = nullptr);
// Runs xdotool with the arguments.
int Xdotool(std::vector<std::string> args);
std::string Num(long value);

// Waits until a shown window is mapped on the X server and active, then
// lets it settle; false when it did not get there.
bool WaitUntilMapped(HWND hwnd);
// The centre of a named control of a window (or of its child windows) in
// screen coordinates; (-1, -1) when there is none.
POINT ScreenCenterOf(HWND hwnd, const std::wstring& name);
// Moves the X pointer to a screen point and clicks `button` (1 left, 3 right).
bool ClickOnScreen(POINT screen, int button = 1);
// Waits until the X server has given a window the input focus and GTK has
// seen it. A pop-up may get its focus late on a loaded machine; a later
// focus change would otherwise be taken back.
bool WaitForXFocus(HWND hwnd);

// Waits until the X server has delivered every event made so far (one round
// trip) and the UI loop has handled them.
void PumpPendingXEvents();

// Another X client for drop tests: the program `program` (the tests'
// zl-drag-source) showing a small window at `at` that drags `file` as
// text/uri-list. Ended with the object.
class DragSource {
 public:
  DragSource(const std::string& program, const std::string& file, POINT at);
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;
  // The X window id; empty when the window did not show.
  const std::string& id() const { return id_; }
  // Presses in the source window, moves `first_step` away from there (off
  // the window's edge toward free screen), then in steps to `target`
  // (screen) and lets go; true when xdotool ran.
  bool DragTo(POINT target, POINT first_step = {-40, -80}) const;

 private:
  POINT at_;
  int pid_ = 0;
  std::string id_;
};

// Makes the toolkit choose its GTK backend, without an accessibility bus,
// with the staged program's font aliases (as skin-shot finds them). Call
// before the first window.
void UseGtkBackend();

}  // namespace zl::test
