// A font as skins describe it: family, pixel size and style.
#pragma once

#include <string>

namespace Orvo {

struct Font {
  // Empty means the default family of the font system.
  std::wstring family;
  // Height of the em box in pixels.
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;

  bool operator==(const Font&) const = default;
};

}  // namespace Orvo
