/*
 * Implements a scroll bar that keeps its own position in [0, m_nRange] and copies it into one axis
 * of its owner container's scroll position. The thumb's length and place are derived from the
 * track length, the range and the position, and dragging uses the same proportion in reverse to
 * turn mouse distance into a position. Clicks off the thumb page the owner, wheel events are
 * handed to the owner, and painting draws either the thumb image for the current state or a
 * rounded bar in that state's colour.
 */
#include "platform/skindo/controls/scroll_bar.h"

#include <algorithm>
#include <cwchar>

#include "platform/skindo/core/container.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/theme_manager.h"

namespace DuiLib {

// A vertical bar fixes only its width; its height is left to layout.
CScrollBarUI::CScrollBarUI() { m_cxyFixed = SIZE{kDefaultSize, 0}; }

const wchar_t* CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

void* CScrollBarUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ScrollBar") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
  if (m_bHorizontal == horizontal) return;
  m_bHorizontal = horizontal;
  // Switching direction swaps which dimension is fixed, so the parent is laid out again.
  m_cxyFixed = horizontal ? SIZE{0, kDefaultSize} : SIZE{kDefaultSize, 0};
  NeedParentUpdate();
}

void CScrollBarUI::SetScrollRange(int range) {
  // Negative ranges become 0, and a position past a shrunk range is pulled back without updating
  // the owner.
  m_nRange = std::max(0, range);
  if (m_nScrollPos > m_nRange) SetScrollPos(m_nRange, false);
  Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos, bool updateOwner) {
  // After clamping, an unchanged position returns early and the owner is not called.
  pos = std::clamp(pos, 0, m_nRange);
  if (pos == m_nScrollPos) return;
  m_nScrollPos = pos;
  Invalidate();
  if (updateOwner && m_pOwner) {
    SIZE scroll = m_pOwner->GetScrollPos();
    (m_bHorizontal ? scroll.cx : scroll.cy) = pos;
    m_pOwner->SetScrollPos(scroll);
  }
}

int CScrollBarUI::TrackLength() const { return m_bHorizontal ? GetWidth() : GetHeight(); }

int CScrollBarUI::ThumbLength() const {
  const int track = TrackLength();
  if (track <= 0) return 0;
  // Thumb length is track squared over track plus range: track 200 and range 300 give 40000 / 500
  // = 80, and range 0 fills the track. The product is computed in 64 bits.
  const int length = static_cast<int>(static_cast<int64_t>(track) * track / (track + m_nRange));
  // At least 16 but never longer than the track.
  return std::min(track, std::max(16, length));
}

RECT CScrollBarUI::GetThumbRect() const {
  const int track = TrackLength();
  const int thumb = ThumbLength();
  // The thumb's offset is the free track times position over range: (200 - 80) * 150 / 300 = 60;
  // with range 0 it sits at the start.
  const int start =
      m_nRange > 0 ? static_cast<int>(static_cast<int64_t>(track - thumb) * m_nScrollPos / m_nRange)
                   : 0;
  RECT rect = m_rcItem;
  if (m_bHorizontal) {
    rect.left += start;
    rect.right = rect.left + thumb;
  } else {
    rect.top += start;
    rect.bottom = rect.top + thumb;
  }
  return rect;
}

void CScrollBarUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring key = name ? name : L"";
  if (key == L"horizontal") {
    // Only the exact text "true" makes the bar horizontal.
    SetHorizontal(std::wcscmp(value, L"true") == 0);
  } else if (key == L"range") {
    // wcstol gives 0 for text it cannot parse.
    SetScrollRange(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (key == L"value") {
    SetScrollPos(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (key == L"linesize") {
    SetLineSize(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (key == L"thumbcolor") {
    SetThumbColor(CThemeManager::GetColor(value));
  } else if (key == L"thumbhotcolor") {
    SetThumbHotColor(CThemeManager::GetColor(value));
  } else if (key == L"thumbpushedcolor") {
    SetThumbPushedColor(CThemeManager::GetColor(value));
  } else if (key == L"thumbnormalimage") {
    m_sThumbNormalImage = value;
  } else if (key == L"thumbhotimage") {
    m_sThumbHotImage = value;
  } else if (key == L"thumbpushedimage") {
    m_sThumbPushedImage = value;
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled()) return;
      const RECT thumb = GetThumbRect();
      // A press on the thumb starts a drag, remembering the mouse point and the position it
      // started from.
      if (PtInRect(thumb, event.ptMouse)) {
        m_uThumbState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        m_ptLastMouse = event.ptMouse;
        m_nLastScrollPos = m_nScrollPos;
      } else if (m_pOwner) {
        // Whether the click lies before the thumb on the bar's axis decides the paging direction.
        const bool before =
            m_bHorizontal ? event.ptMouse.x < thumb.left : event.ptMouse.y < thumb.top;
        if (m_bHorizontal) {
          SIZE scroll = m_pOwner->GetScrollPos();
          // A horizontal bar scrolls the owner by its own width; a vertical bar uses the owner's
          // PageUp and PageDown.
          scroll.cx += before ? -GetWidth() : GetWidth();
          m_pOwner->SetScrollPos(scroll);
        } else if (before) {
          m_pOwner->PageUp();
        } else {
          m_pOwner->PageDown();
        }
      }
      Invalidate();
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (m_uThumbState & UISTATE_CAPTURED) {
        // Only the free track (track minus thumb) maps onto the range.
        const int track = TrackLength() - ThumbLength();
        if (track > 0) {
          const int delta =
              m_bHorizontal ? event.ptMouse.x - m_ptLastMouse.x : event.ptMouse.y - m_ptLastMouse.y;
          // Measured from the press, not the last move, so rounding does not build up: free track
          // 120, range 300 and a 40-pixel drag give +100.
          SetScrollPos(m_nLastScrollPos +
                       static_cast<int>(static_cast<int64_t>(delta) * m_nRange / track));
        }
      } else {
        const bool hot = PtInRect(GetThumbRect(), event.ptMouse);
        // Hovering repaints only when the hot state changes.
        if (hot != ((m_uThumbState & UISTATE_HOT) != 0)) {
          m_uThumbState = hot ? (m_uThumbState | UISTATE_HOT) : (m_uThumbState & ~UISTATE_HOT);
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      // Any release ends a drag, wherever the mouse is.
      m_uThumbState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_uThumbState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER:
      return;
    case UIEVENT_SCROLLWHEEL:
      // Wheel events go to the owner; without an owner they fall to the base control.
      if (m_pOwner) {
        m_pOwner->DoEvent(event);
        return;
      }
      break;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CScrollBarUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  // With nothing to scroll no thumb is drawn.
  if (m_nRange <= 0) return;
  RECT thumb = GetThumbRect();
  const std::wstring* image = &m_sThumbNormalImage;
  ARGB color = m_dwThumbColor;
  // Pushed takes precedence over hot; an empty state image falls back to the normal image, but the
  // colour always follows the state.
  if (m_uThumbState & UISTATE_PUSHED) {
    if (!m_sThumbPushedImage.empty()) image = &m_sThumbPushedImage;
    color = m_dwThumbPushedColor;
  } else if (m_uThumbState & UISTATE_HOT) {
    if (!m_sThumbHotImage.empty()) image = &m_sThumbHotImage;
    color = m_dwThumbHotColor;
  }
  OffsetRect(&thumb, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  if (!image->empty()) {
    const RECT paint{static_cast<LONG>(info.rect.fLeft), static_cast<LONG>(info.rect.fTop),
                     static_cast<LONG>(info.rect.fRight + 1),
                     static_cast<LONG>(info.rect.fBottom + 1)};
    // When the image is drawn painting ends; otherwise the flat thumb is drawn instead.
    if (CRenderEngine::DrawImageString(info.context, m_pManager, thumb, paint, *image)) return;
  }
  SkRect rect = CRenderEngine::ToSkRect(thumb);
  rect.inset(1, 1);
  // Half the bar's thickness as radius gives fully rounded ends.
  const float radius = (m_bHorizontal ? rect.height() : rect.width()) / 2;
  info.context.fillRoundRect(rect, radius, radius, color);
}

}  // namespace DuiLib
