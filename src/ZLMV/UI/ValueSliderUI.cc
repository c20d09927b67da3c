/*
 * Maps pointer presses and drags on the slider's padded track to a value between m_nMin and
 * m_nMax, and reports each one as a changed notification; every other event and all painting go to
 * CSliderUI. DoPaint records the track rectangle in track_, and ValueAt prefers that record, so
 * hit-testing matches what was last drawn. A button-down sets dragging_. Mouse moves change the
 * value only while dragging_ is set, and a button-up clears it.
 */
#include "ZLMV/UI/ValueSliderUI.h"

#include <cwchar>

#include "ZLMV/UI/ImageUtils.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

const wchar_t* ValueSliderUI::GetClass() const { return L"ValueSliderUI"; }

void* ValueSliderUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ValueSlider") == 0) return this;
  return CSliderUI::GetInterface(name);
}

Orvo::SkRect ValueSliderUI::Track() const {
  const RECT padding = GetPadding();
  return Orvo::SkRect::MakeLTRB(
      float(m_rcItem.left + padding.left), float(m_rcItem.top + padding.top),
      float(m_rcItem.right - padding.right), float(m_rcItem.bottom - padding.bottom));
}

int ValueSliderUI::ValueAt(int x) const {
  // The rectangle of the last paint, or the current one before any paint.
  const Orvo::SkRect track = track_.width() > 0 ? track_ : Track();
  const int left = int(track.fLeft);
  const int right = int(track.fRight);
  if (right <= left) return m_nMin;
  const int clamped = ImageUtils::Clamp(x, left, right);
  // This is a linear map with integer truncation. For example, with min 0, max 100 and a track
  // from 10 to 110, x = 60 gives 0 + 100 * 50 / 100 = 50. Any x left of 10 is clamped to 10 and
  // gives the minimum.
  return m_nMin + int(double(m_nMax - m_nMin) * (clamped - left) / (right - left));
}

void ValueSliderUI::SetFromPointer(int x) {
  SetValue(ValueAt(x));
  Notify(kNotifyChanged, static_cast<WPARAM>(m_nValue));
}

void ValueSliderUI::DoEvent(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_BUTTONDOWN:
      if (!IsEnabled()) return;
      dragging_ = true;
      SetFromPointer(event.ptMouse.x);
      return;
    case DuiLib::UIEVENT_MOUSEMOVE:
      if (dragging_) {
        SetFromPointer(event.ptMouse.x);
        return;
      }
      break;
    case DuiLib::UIEVENT_BUTTONUP:
      dragging_ = false;
      if (m_pManager) m_pManager->ReleaseCapture();
      break;
    case DuiLib::UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    default:
      break;
  }
  CSliderUI::DoEvent(event);
}

void ValueSliderUI::DoPaint(DuiLib::PaintInfo& info, const DuiLib::SkPoint& offset) {
  track_ = Track();
  CSliderUI::DoPaint(info, offset);
}
