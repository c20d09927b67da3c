/*
 * Implements the flat seek bar shared by its subclasses. ValueAt maps a mouse x to a value, and
 * PaintTrack draws the two-colour track from the current value; both treat half a thumb as the
 * inset at each end. The colour paint step is emptied, so only the track appears.
 */
#include "ZLUtils/CommonUI/FlatSliderUI.h"

#include <cmath>
#include <cstdint>

#include "platform/skindo/window/window_api.h"

namespace {

constexpr DuiLib::ARGB kUnplayedColor = 0xFFE1E1E1;
constexpr DuiLib::ARGB kPlayedColor = 0xFF5AA704;

}  // namespace

void FlatSliderUI::Event(DuiLib::TEventUI& event) {
  // Returning without the base dispatch keeps the hand as the cursor set for this event.
  if (event.Type == DuiLib::UIEVENT_SETCURSOR) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return;
  }
  CControlUI::Event(event);
}

void FlatSliderUI::paintBackgroundColor(DuiLib::PaintInfo&, const DuiLib::SkPoint&) {}

int FlatSliderUI::ValueAt(int x) const {
  if (!HasRange()) return m_nMin;
  const int half = m_szThumb.cx / 2;
  if (x >= m_rcItem.right - half) return m_nMax;
  if (x <= m_rcItem.left + half) return m_nMin;
  // travel is 64-bit, so the product with the range cannot overflow int. Example: left 0, width
  // 110, thumb 10, range 0..100: x 55 gives 100 * (55 - 0 - 5) / 100 = 50.
  const int64_t travel = GetWidth() - m_szThumb.cx;
  if (travel <= 0) return m_nMin;
  return m_nMin + static_cast<int>(static_cast<int64_t>(m_nMax - m_nMin) *
                                   (x - m_rcItem.left - half) / travel);
}

void FlatSliderUI::PaintTrack(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset,
                              float radius) const {
  // ratio is the value's share of the range, from 0 to 1. played is the x of the split, half a
  // thumb in from the left at the minimum.
  const float ratio =
      HasRange() ? static_cast<float>(m_nValue - m_nMin) / static_cast<float>(m_nMax - m_nMin) : 0;
  const float played =
      static_cast<float>(GetWidth() - m_szThumb.cx) * ratio + static_cast<float>(m_szThumb.cx / 2);
  const auto left = static_cast<float>(m_rcItem.left) + offset.fX;
  const auto right = static_cast<float>(m_rcItem.right) + offset.fX;
  // Truncating keeps the track's top and bottom on whole pixels.
  const float top = std::trunc(static_cast<float>(m_rcItem.top) + offset.fY +
                               static_cast<float>(GetHeight()) / 4);
  const float bottom = std::trunc(top + static_cast<float>(GetHeight()) / 2);
  // The played part is painted after this one, so where their rounded ends meet it lies on top.
  info.context.fillRoundRect(Orvo::SkRect::MakeLTRB(left + played, top, right, bottom), radius,
                             radius, kUnplayedColor);
  info.context.fillRoundRect(Orvo::SkRect::MakeLTRB(left, top, left + played, bottom), radius,
                             radius, kPlayedColor);
}
