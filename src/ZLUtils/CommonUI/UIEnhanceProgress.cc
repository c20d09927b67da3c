/*
 * A slider subclass drawn as a progress bar. The constructor disables it, and SetAttribute takes
 * over the two colour attributes. paintBackgroundColor paints a rounded track over the whole
 * control, then a rounded bar from the left whose length is the value's share of the range.
 */
#include "ZLUtils/CommonUI/UIEnhanceProgress.h"

#include <algorithm>
#include <cwchar>

#include "platform/skindo/core/theme_manager.h"

namespace {

// A rectangle with half-circle ends: the corner radius of half the width,
// scaled down (on both axes alike) until it fits the rectangle.
void FillPill(Orvo::GraphicsContext& context, const Orvo::SkRect& rect, Orvo::ARGB color) {
  // Half the shorter side: a 200 x 8 rectangle gets radius 4, which makes each end a half circle.
  const float radius = std::min(rect.width(), rect.height()) / 2;
  context.fillRoundRect(rect, radius, radius, color);
}

}  // namespace

UIEnhanceProgress::UIEnhanceProgress() { SetEnabled(false); }

const wchar_t* UIEnhanceProgress::GetClass() const { return L"UIEnhanceProgress"; }

void* UIEnhanceProgress::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"EnhanceProgress") == 0) return this;
  return CSliderUI::GetInterface(name);
}

void UIEnhanceProgress::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // A null name or value is read as empty; every other attribute goes to the slider.
  const std::wstring key = name ? name : L"";
  if (key == L"bkcolor") {
    track_color_ = DuiLib::CThemeManager::GetColor(value ? value : L"");
  } else if (key == L"forecolor") {
    bar_color_ = DuiLib::CThemeManager::GetColor(value ? value : L"");
  } else {
    CSliderUI::SetAttribute(name, value);
  }
}

void UIEnhanceProgress::paintBackgroundColor(DuiLib::PaintInfo& info,
                                             const DuiLib::SkPoint& offset) {
  // Drawing happens in the offset's space; save and restore keep that translation out of later
  // painting.
  info.context.save();
  info.context.translate(offset.fX, offset.fY);
  const auto left = static_cast<float>(m_rcItem.left);
  const auto top = static_cast<float>(m_rcItem.top);
  const auto width = static_cast<float>(GetWidth());
  const auto height = static_cast<float>(GetHeight());
  FillPill(info.context, Orvo::SkRect::MakeXYWH(left, top, width, height), track_color_);
  // An empty or inverted range draws no bar and avoids dividing by zero. With min 0, max 100,
  // value 25 and width 200, filled is 200 * 25 / 100 = 50.
  if (m_nMax > m_nMin) {
    const float filled =
        width * static_cast<float>(m_nValue - m_nMin) / static_cast<float>(m_nMax - m_nMin);
    FillPill(info.context, Orvo::SkRect::MakeXYWH(left, top, filled, height), bar_color_);
  }
  info.context.restore();
}
