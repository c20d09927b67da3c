// The drop shadow around a skinned window: whether it is on and the image
// (9-slice) or colour it is drawn with. Desktop backends draw it; the
// headless backend keeps the setting only.
#pragma once

#include <string>

#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {

class CShadowUI {
 public:
  void ShowShadow(bool show) { show_ = show; }
  bool IsShowShadow() const { return show_; }
  // An image description like "file='Misc/wnd_shadow.png' corner='8,8,8,8' hole='true'".
  void SetImage(const std::wstring& image) { image_ = image; }
  const std::wstring& GetImage() const { return image_; }
  void SetSize(int size) { size_ = size < 0 ? 0 : size; }
  int GetSize() const { return size_; }
  void SetColor(ARGB color) { color_ = color; }
  ARGB GetColor() const { return color_; }

 private:
  bool show_ = false;
  std::wstring image_;
  int size_ = 8;
  ARGB color_ = 0x40000000;
};

}  // namespace DuiLib
