// An image description of a skin: either a bare file name or
// "file='…' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b' fade='0..255'
// hole='true' xtiled='true' ytiled='true'". `dest` is relative to the
// control; `source` is the part of the image; `corner` keeps its size when
// the image stretches.
#pragma once

#include <string>

#include "platform/skindo/core/win_types.h"

namespace DuiLib {

struct TDrawInfo {
  std::wstring file;
  RECT source;
  RECT dest;
  RECT corner;
  BYTE fade = 255;
  bool hasSource = false;
  bool hasDest = false;
  bool hole = false;
  bool xtiled = false;
  bool ytiled = false;

  static TDrawInfo Parse(const std::wstring& description);
};

// "l,t,r,b" (missing numbers are 0); also reads "cx,cy" into left and top.
RECT ParseRect(const std::wstring& text);
SIZE ParseSize(const std::wstring& text);
bool ParseBool(const std::wstring& text);

}  // namespace DuiLib
