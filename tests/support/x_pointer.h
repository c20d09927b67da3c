// The real pointer and the screen of an X display, for display tests: runs
// xdotool while the UI loop keeps running (so its events reach the windows
// as they happen), reads a pixel of the screen, and slides the pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/skindo/window/win_defs.h"

namespace zl::test {

class XPointer {
 public:
  // xdotool with `args`; true when it ran and ended with status 0.
  static bool Xdotool(std::vector<std::string> args);
  // The colour of one pixel of the screen as 0xRRGGBB; 0xFFFFFFFF when unreadable.
  static uint32_t ScreenPixel(POINT screen);
  // Presses at `from`, moves along the row in 12 steps over `millis`, and
  // lets go at `to`.
  static bool Slide(POINT from, POINT to, int millis);
};

}  // namespace zl::test
