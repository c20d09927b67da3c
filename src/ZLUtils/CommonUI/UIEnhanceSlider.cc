#include "ZLUtils/CommonUI/UIEnhanceSlider.h"

#include <cwchar>

#include "ZLUtils/CommonUI/SliderTrack.h"
#include "platform/skindo/window/window_api.h"

namespace {

constexpr float kCornerRadius = 2;
constexpr Orvo::ARGB kRangeColor = 0xFFF0B6DD;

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
      if (seek_) {
        const SliderTrack track{m_rcItem, m_szThumb.cx, m_nMin, m_nMax, m_nValue};
        seek_.Run(track.ValueAt(event.ptMouse.x));
      }
      return;
    case DuiLib::UIEVENT_MOUSEMOVE:
    case DuiLib::UIEVENT_BUTTONUP:
      return;
    case DuiLib::UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    default:
      CControlUI::Event(event);
  }
}

void UIEnhanceSlider::paintBackgroundColor(DuiLib::PaintInfo&, const DuiLib::SkPoint&) {}

void UIEnhanceSlider::paintBackgroundImage(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  info.context.save();
  info.context.translate(offset.fX, offset.fY);
  if (m_nMax > m_nMin && range_start_ >= 0 && range_start_ < range_end_) {
    const float unit = static_cast<float>(GetWidth()) / static_cast<float>(m_nMax - m_nMin);
    const float left = static_cast<float>(m_rcItem.left);
    info.context.fillRoundRect(
        Orvo::SkRect::MakeLTRB(
            left + static_cast<float>(range_start_) * unit, static_cast<float>(m_rcItem.top),
            left + static_cast<float>(range_end_) * unit, static_cast<float>(m_rcItem.bottom)),
        kCornerRadius, kCornerRadius, kRangeColor);
  }
  SliderTrack{m_rcItem, m_szThumb.cx, m_nMin, m_nMax, m_nValue}.Paint(info.context, kCornerRadius);
  info.context.restore();
}
