/*
 * A flat slider that reports presses instead of moving. Event gives the value under the pointer to
 * the seek callback and swallows moves and releases. paintBackgroundImage draws the selected range
 * behind the flat track.
 */
#include "ZLUtils/CommonUI/UIEnhanceSlider.h"

#include <cwchar>

namespace {

constexpr float kCornerRadius = 2;
constexpr DuiLib::ARGB kRangeColor = 0xFFF0B6DD;

}  // namespace

const wchar_t* UIEnhanceSlider::GetClass() const { return L"UIEnhanceSlider"; }

void* UIEnhanceSlider::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"EnhanceSlider") == 0) return this;
  return CSliderUI::GetInterface(name);
}

void UIEnhanceSlider::SetSeekCall(const base::Callback<void(int)>& seek) { seek_ = seek; }

void UIEnhanceSlider::SetSelect(int start, int end) {
  range_start_ = start;
  range_end_ = end;
  Invalidate();
}

void UIEnhanceSlider::Event(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_BUTTONDOWN:
    case DuiLib::UIEVENT_DBLCLICK:
      // A press and a double click both seek; the base class never sees them, so the bar's value
      // stays as it was.
      if (seek_) seek_.Run(ValueAt(event.ptMouse.x));
      return;
    // Moves and releases also stop here, so a drag never starts.
    case DuiLib::UIEVENT_MOUSEMOVE:
    case DuiLib::UIEVENT_BUTTONUP:
      return;
    default:
      FlatSliderUI::Event(event);
  }
}

void UIEnhanceSlider::paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  if (HasRange() && range_start_ >= 0 && range_start_ < range_end_) {
    // One value spans GetWidth() / (max - min) pixels. With width 300, range 0..100 and selection
    // [10, 40), the highlight runs from 30 to 120 pixels past the left edge.
    const float unit = static_cast<float>(GetWidth()) / static_cast<float>(m_nMax - m_nMin);
    const float left = static_cast<float>(m_rcItem.left) + offset.fX;
    info.context.fillRoundRect(
        Orvo::SkRect::MakeLTRB(left + static_cast<float>(range_start_) * unit,
                               static_cast<float>(m_rcItem.top) + offset.fY,
                               left + static_cast<float>(range_end_) * unit,
                               static_cast<float>(m_rcItem.bottom) + offset.fY),
        kCornerRadius, kCornerRadius, kRangeColor);
  }
  PaintTrack(info, offset, kCornerRadius);
}
