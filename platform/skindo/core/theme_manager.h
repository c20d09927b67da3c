// Colours of skins: "#AARRGGBB", "#RRGGBB", "0xAARRGGBB", or the name of a
// theme colour registered with SetColor.
#pragma once

#include <string>

#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {

class CThemeManager {
 public:
  // False (and `color` untouched) when the value is no colour.
  static bool GetColor(const std::wstring& value, ARGB* color);
  // The colour, or 0 (transparent) when the value is no colour.
  static ARGB GetColor(const std::wstring& value);
  static void SetColor(const std::wstring& name, ARGB color);
};

}  // namespace DuiLib
