/*
 * Implements a slider on top of the progress bar: its min, max and value drive both the fill the
 * base paints and a thumb placed along the track. Presses and drags turn the mouse point into a
 * value through ValueFromPoint, the reverse of GetThumbRect's value-to-position mapping, and a
 * vertical slider puts its minimum at the bottom. During a drag "movevaluechanged" is sent for
 * each change when sendmove is set, and "valuechanged" is sent on release and on each wheel step.
 */
#include "platform/skindo/controls/slider.h"

#include <cwchar>

#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/render_engine.h"

namespace DuiLib {

// Text is drawn on one line, centred horizontally.
CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

const wchar_t* CSliderUI::GetClass() const { return L"SliderUI"; }

void* CSliderUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Slider") == 0) return this;
  return CProgressUI::GetInterface(name);
}

// A disabled slider asks for no flags at all.
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderUI::SetEnabled(bool enabled) {
  CProgressUI::SetEnabled(enabled);
  // Disabling clears the hot, pushed and captured state, ending any drag in progress.
  if (!enabled) m_uButtonState = 0;
}

void CSliderUI::SetThumbSize(SIZE size) {
  m_szThumb = size;
  Invalidate();
}

void CSliderUI::SetThumbImage(const std::wstring& image) {
  m_sThumbImage = image;
  Invalidate();
}

void CSliderUI::SetThumbHotImage(const std::wstring& image) {
  m_sThumbHotImage = image;
  Invalidate();
}

void CSliderUI::SetThumbPushedImage(const std::wstring& image) {
  m_sThumbPushedImage = image;
  Invalidate();
}

RECT CSliderUI::GetThumbRect() const {
  // With min equal to max the thumb stays at the start (left, or bottom when vertical).
  const int range = m_nMax - m_nMin;
  if (m_bHorizontal) {
    const int track = GetWidth() - m_szThumb.cx;
    // Width 200, thumb 20, range 0 to 100 and value 50 give 180 * 50 / 100 = 90 past the left
    // edge.
    const int left =
        m_rcItem.left +
        (range ? static_cast<int>(static_cast<int64_t>(track) * (m_nValue - m_nMin) / range) : 0);
    // The thumb is centred across the track.
    const int top = (m_rcItem.top + m_rcItem.bottom - m_szThumb.cy) / 2;
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  }
  const int track = GetHeight() - m_szThumb.cy;
  // Measured up from the bottom, so larger values move the thumb up.
  const int top =
      m_rcItem.bottom - m_szThumb.cy -
      (range ? static_cast<int>(static_cast<int64_t>(track) * (m_nValue - m_nMin) / range) : 0);
  const int left = (m_rcItem.left + m_rcItem.right - m_szThumb.cx) / 2;
  return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

int CSliderUI::ValueFromPoint(POINT point) const {
  if (m_bHorizontal) {
    const int half = m_szThumb.cx / 2;
    // Points within half a thumb of either end snap to that end's value.
    if (point.x >= m_rcItem.right - half) return m_nMax;
    if (point.x <= m_rcItem.left + half) return m_nMin;
    // The middle branch is reached only when the width exceeds the thumb, so the divisor is
    // positive; width 200, thumb 20 and x at left + 100 give 100 * 90 / 180 = 50.
    return m_nMin + static_cast<int>(static_cast<int64_t>(m_nMax - m_nMin) *
                                     (point.x - m_rcItem.left - half) /
                                     (m_rcItem.right - m_rcItem.left - m_szThumb.cx));
  }
  const int half = m_szThumb.cy / 2;
  // Vertical is inverted: the bottom end gives the minimum, the top the maximum.
  if (point.y >= m_rcItem.bottom - half) return m_nMin;
  if (point.y <= m_rcItem.top + half) return m_nMax;
  return m_nMin + static_cast<int>(static_cast<int64_t>(m_nMax - m_nMin) *
                                   (m_rcItem.bottom - point.y - half) /
                                   (m_rcItem.bottom - m_rcItem.top - m_szThumb.cy));
}

void CSliderUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  if (name == L"thumbsize") {
    SetThumbSize(ParseSize(value));
  } else if (name == L"thumbimage") {
    SetThumbImage(value);
  } else if (name == L"thumbhotimage") {
    SetThumbHotImage(value);
  } else if (name == L"thumbpushedimage") {
    SetThumbPushedImage(value);
  } else if (name == L"step") {
    // wcstol gives 0 for text it cannot parse.
    SetChangeStep(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
  } else if (name == L"sendmove") {
    SetSendMove(ParseBool(value));
  } else {
    CProgressUI::SetAttribute(name_in, value_in);
  }
}

void CSliderUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    // With the mouse disabled, mouse events go to the parent, or are dropped when there is none.
    if (m_pParent) m_pParent->DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      // A press captures the mouse and jumps the value straight to the point.
      m_uButtonState |= UISTATE_CAPTURED | UISTATE_PUSHED;
      SetValue(ValueFromPoint(event.ptMouse));
      if (m_bSendMove) Notify(DUI_MSGTYPE_MOVEVALUECHANGED);
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        const int old = m_nValue;
        SetValue(ValueFromPoint(event.ptMouse));
        // Sent only when the clamped value actually changed.
        if (m_bSendMove && old != m_nValue) Notify(DUI_MSGTYPE_MOVEVALUECHANGED);
      } else {
        const bool hot = PtInRect(GetThumbRect(), event.ptMouse);
        if (hot != ((m_uButtonState & UISTATE_HOT) != 0)) {
          m_uButtonState = hot ? (m_uButtonState | UISTATE_HOT) : (m_uButtonState & ~UISTATE_HOT);
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        // A release with a negative x keeps the value from the last move.
        if (event.ptMouse.x >= 0) SetValue(ValueFromPoint(event.ptMouse));
        Invalidate();
        // Sent on every captured release, even if the value did not change.
        Notify(DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      if (!IsEnabled()) return;
      // SB_LINEUP raises the value by one step and any other wheel code lowers it; "valuechanged"
      // is sent even if clamping left the value unchanged.
      SetValue(m_nValue + (event.wParam == SB_LINEUP ? m_nStep : -m_nStep));
      Notify(DUI_MSGTYPE_VALUECHANGED);
      return;
    case UIEVENT_MOUSEENTER:
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      break;
  }
  CProgressUI::DoEvent(event);
}

void CSliderUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  // The base paints the fill first, so the thumb is drawn over it.
  CProgressUI::paintStatusImage(info, offset);
  RECT thumb = GetThumbRect();
  const std::wstring* image = &m_sThumbImage;
  // Pushed takes precedence over hot, and an empty state image falls back to the normal thumb
  // image.
  if ((m_uButtonState & UISTATE_PUSHED) && !m_sThumbPushedImage.empty())
    image = &m_sThumbPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) && !m_sThumbHotImage.empty())
    image = &m_sThumbHotImage;
  OffsetRect(&thumb, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (!image->empty()) {
    // The thumb image is placed over the thumb rectangle, relative to the control.
    const RECT relative{thumb.left - m_rcItem.left - static_cast<int>(offset.fX),
                        thumb.top - m_rcItem.top - static_cast<int>(offset.fY),
                        thumb.right - m_rcItem.left - static_cast<int>(offset.fX),
                        thumb.bottom - m_rcItem.top - static_cast<int>(offset.fY)};
    std::wstring description = *image;
    // A bare file name with no '=' is wrapped as a file='...' description before the destination
    // is appended.
    if (description.find(L'=') == std::wstring::npos) description = L"file='" + description + L"'";
    description += L" dest='" + std::to_wstring(relative.left) + L"," +
                   std::to_wstring(relative.top) + L"," + std::to_wstring(relative.right) + L"," +
                   std::to_wstring(relative.bottom) + L"'";
    // When the image is drawn painting ends; otherwise the flat thumb is drawn.
    if (paintImage(info, offset, description)) return;
  }
  // A thumb with no width or height draws nothing.
  if (m_szThumb.cx <= 0 || m_szThumb.cy <= 0) return;
  // The colour is chosen by state: pushed first, then enabled, then disabled.
  const ARGB color = (m_uButtonState & UISTATE_PUSHED) ? 0xFF3F8F00
                     : IsEnabled()                     ? 0xFF5AA704
                                                       : 0xFFB0B0B0;
  const SkRect rect = CRenderEngine::ToSkRect(thumb);
  // Radii of half the width and half the height round the thumb into an ellipse or pill.
  info.context.fillRoundRect(rect, rect.width() / 2, rect.height() / 2, color);
}

}  // namespace DuiLib
