#include "ZLUtils/CommonUI/ImageControlUI.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

const wchar_t* CImageControlUI::GetClass() const { return L"UIImageControl"; }

void* CImageControlUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"UIImageControl") == 0) return this;
  return CButtonUI::GetInterface(name);
}

bool CImageControlUI::SetImage(const std::shared_ptr<Orvo::Image>& image) {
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
  if (room_w <= 0 || room_h <= 0) return;
  int w = image_->GetWidth();
  int h = image_->GetHeight();
  if (room_w < w || room_h < h) {
    const double scale = std::max(static_cast<double>(w) / room_w, static_cast<double>(h) / room_h);
    w = static_cast<int>(w / scale);
    h = static_cast<int>(h / scale);
    if (std::abs(room_w - w) <= 1) w = room_w;
    if (std::abs(room_h - h) <= 1) h = room_h;
  }
  const int left = pos.left + (room_w - w) / 2;
  const int top = pos.top + (room_h - h) / 2;
  const RECT dest{left, top, left + w, top + h};
  paintImage(info, offset, *image_->GetImage(), &dest);
}
