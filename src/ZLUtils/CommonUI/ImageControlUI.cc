/*
 * Draws a run-time picture in a button. SetImage keeps its own copy wrapped in a CDataRes.
 * paintBackgroundImage fits that copy into the control's position, and falls back to the button's
 * own background image when no picture is held.
 */
#include "ZLUtils/CommonUI/ImageControlUI.h"

#include <cwchar>

#include "ZLUtils/ComDef.h"

const wchar_t* CImageControlUI::GetClass() const { return L"UIImageControl"; }

void* CImageControlUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"UIImageControl") == 0) return this;
  return CButtonUI::GetInterface(name);
}

bool CImageControlUI::SetImage(const std::shared_ptr<Orvo::Image>& image) {
  // The old picture is dropped first, so a null image leaves none.
  image_.reset();
  if (!image) return false;
  image_ = std::make_unique<DuiLib::CDataRes>(image->copy());
  return true;
}

void CImageControlUI::paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  if (!image_ || !image_->GetImage()) {
    CButtonUI::paintBackgroundImage(info, offset);
    return;
  }
  const RECT pos = GetPos();
  const int room_w = pos.right - pos.left;
  const int room_h = pos.bottom - pos.top;
  // A control with no area paints nothing, not even the fallback image.
  if (room_w <= 0 || room_h <= 0) return;
  int w = 0;
  int h = 0;
  // scale_into_rect yields the drawn size w by h; the leftover room is split evenly on both sides
  // to centre the picture.
  scale_into_rect(image_->GetWidth(), image_->GetHeight(), room_w, room_h, w, h);
  const int left = pos.left + (room_w - w) / 2;
  const int top = pos.top + (room_h - h) / 2;
  const RECT dest{left, top, left + w, top + h};
  paintImage(info, offset, *image_->GetImage(), &dest);
}
