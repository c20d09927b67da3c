/*
 * Implements a push button on top of the label: it tracks hot, pushed and captured bits in
 * m_uButtonState from mouse events, and paints the background, state image and text colour chosen
 * from those bits, the enabled flag and focus. A press inside captures the button, moves toggle
 * the pushed bit as the pointer leaves or re-enters, and a release inside calls Activate, which
 * sends click; Space or Return does the same. Skin attributes reach the setters through
 * SetAttribute, and "seqimages" is expanded into ordinary state image attributes.
 */
#include "platform/skindo/controls/button.h"

#include <cwchar>
#include <vector>

#include "platform/fundo/string_util.h"
#include "platform/skindo/controls/hot_state.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/core/theme_manager.h"
#include "platform/skindo/window/win_defs.h"

namespace DuiLib {

// Text defaults to one line, centred both ways.
CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

const wchar_t* CButtonUI::GetClass() const { return L"ButtonUI"; }

// Answers to "Button" itself and passes other names up to the label, so casts to a base interface
// still work.
void* CButtonUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Button") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CButtonUI::GetControlFlags() const {
  // A tab stop only when keyboard use is enabled; the cursor flag is always set.
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | UIFLAG_SETCURSOR;
}

bool CButtonUI::Activate() {
  // The base decides whether activation is allowed, and no click is sent when it refuses.
  if (!CControlUI::Activate()) return false;
  Notify(DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Clearing all bits also drops capture, so a press under way when the button is disabled cannot
  // end in a click.
  if (!enabled) m_uButtonState = 0;
}

void CButtonUI::SetNormalImage(const std::wstring& image) {
  m_sNormalImage = image;
  Invalidate();
}
void CButtonUI::SetHotImage(const std::wstring& image) {
  m_sHotImage = image;
  Invalidate();
}
void CButtonUI::SetPushedImage(const std::wstring& image) {
  m_sPushedImage = image;
  Invalidate();
}
void CButtonUI::SetFocusedImage(const std::wstring& image) {
  m_sFocusedImage = image;
  Invalidate();
}
void CButtonUI::SetDisabledImage(const std::wstring& image) {
  m_sDisabledImage = image;
  Invalidate();
}
void CButtonUI::SetForeImage(const std::wstring& image) {
  m_sForeImage = image;
  Invalidate();
}

void CButtonUI::ApplySequenceImages(const std::wstring& description) {
  const TDrawInfo base = TDrawInfo::Parse(description);
  // direction defaults to horizontal cells; only "v" stacks them vertically.
  std::wstring cellsize, cellseq, direction = L"h", dest;
  // TDrawInfo keeps only drawing keys; read the sequence keys here.
  auto read = [&](const wchar_t* key) -> std::wstring {
    // Finds the first key=' and returns the text up to the next quote, or to the end when the
    // closing quote is missing.
    const std::wstring needle = std::wstring(key) + L"='";
    const size_t at = description.find(needle);
    if (at == std::wstring::npos) return {};
    const size_t start = at + needle.size();
    const size_t end = description.find(L'\'', start);
    return description.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  };
  cellsize = read(L"cellsize");
  cellseq = read(L"cellseq");
  if (!read(L"celldirection").empty()) direction = read(L"celldirection");
  dest = read(L"dest");
  const SIZE cell = ParseSize(cellsize);
  // Nothing changes without a file, a positive cell size and a sequence.
  if (base.file.empty() || cell.cx <= 0 || cell.cy <= 0 || cellseq.empty()) return;
  const std::vector<std::wstring> cells =
      base::SplitString(cellseq, L",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  for (size_t i = 0; i < cells.size(); ++i) {
    // Cell i is offset by i cells along the direction: with cellsize='20,10' and
    // cellseq='normal,hot:pushed' laid out horizontally, normalimage gets source 0,0,20,10 and
    // both hotimage and pushedimage get 20,0,40,10.
    const LONG x = direction == L"v" ? 0 : static_cast<LONG>(i) * cell.cx;
    const LONG y = direction == L"v" ? static_cast<LONG>(i) * cell.cy : 0;
    std::wstring image = L"file='" + base.file + L"' source='" + std::to_wstring(x) + L"," +
                         std::to_wstring(y) + L"," + std::to_wstring(x + cell.cx) + L"," +
                         std::to_wstring(y + cell.cy) + L"'";
    if (!dest.empty()) image += L" dest='" + dest + L"'";
    for (const std::wstring& state :
         base::SplitString(cells[i], L":", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
      const std::wstring attribute = state + L"image";
      // Going through SetAttribute means each state name must form a known attribute, such as
      // "hot" for "hotimage"; other names go on to the label.
      SetAttribute(attribute.c_str(), image.c_str());
    }
  }
}

void CButtonUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  if (name == L"normalimage") {
    SetNormalImage(value);
  } else if (name == L"hotimage") {
    SetHotImage(value);
  } else if (name == L"pushedimage") {
    SetPushedImage(value);
  } else if (name == L"focusedimage") {
    SetFocusedImage(value);
  } else if (name == L"disabledimage") {
    SetDisabledImage(value);
  } else if (name == L"foreimage") {
    SetForeImage(value);
  } else if (name == L"seqimages") {
    ApplySequenceImages(value);
  } else if (name == L"hottextcolor") {
    // Colour names are resolved through the theme manager.
    SetHotTextColor(CThemeManager::GetColor(value));
  } else if (name == L"pushedtextcolor") {
    SetPushedTextColor(CThemeManager::GetColor(value));
  } else if (name == L"focusedtextcolor") {
    SetFocusedTextColor(CThemeManager::GetColor(value));
  } else if (name == L"hotbkcolor") {
    SetHotBkColor(CThemeManager::GetColor(value));
  } else if (name == L"pushedbkcolor") {
    SetPushedBkColor(CThemeManager::GetColor(value));
  } else if (name == L"disabledbkcolor") {
    SetDisabledBkColor(CThemeManager::GetColor(value));
  } else {
    CLabelUI::SetAttribute(name_in, value_in);
  }
}

void CButtonUI::paintBorder(PaintInfo& info, const SkPoint& offset) {
  CLabelUI::paintBorder(info, offset);
  // The mark is drawn only on the focused button, and only while the paint manager shows focus
  // marks.
  if (!IsFocused() || !m_pManager || !m_pManager->ShowsFocusMarks()) return;
  constexpr ARGB kFocusMark = 0xFF333333;
  RECT mark = m_rcItem;
  OffsetRect(&mark, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  // The mark sits one pixel inside the item rect, shifted by the paint offset; a button too small
  // for it draws none.
  InflateRect(&mark, -1, -1);
  if (IsRectEmpty(mark)) return;
  CRenderEngine::DrawBorder(info.context, mark, 1, kFocusMark, SIZE{0, 0});
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      if (IsKeyboardEnabled() && (event.chKey == static_cast<wchar_t>(VK_SPACE) ||
                                  event.chKey == static_cast<wchar_t>(VK_RETURN))) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A press inside an enabled button sets pushed and captured; the event never reaches the
      // label, even when it lands outside.
      if (PtInRect(m_rcItem, event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        const bool inside = PtInRect(m_rcItem, event.ptMouse);
        // Invalidates only when the pushed bit must flip, that is, as the captured pointer crosses
        // the edge.
        if (inside != ((m_uButtonState & UISTATE_PUSHED) != 0)) {
          m_uButtonState =
              inside ? (m_uButtonState | UISTATE_PUSHED) : (m_uButtonState & ~UISTATE_PUSHED);
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        const bool inside = PtInRect(m_rcItem, event.ptMouse);
        // Both bits are cleared before Activate, so the click handler sees a released button; a
        // release outside sends nothing.
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (inside) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      // Enter and leave only update the hot bit through UpdateHotState; leave also sends "leave".
      UpdateHotState(*this, m_uButtonState, event.Type);
      if (event.Type == UIEVENT_MOUSELEAVE) Notify(DUI_MSGTYPE_LEAVE);
      return;
    case UIEVENT_MOUSEHOVER:
      Notify(DUI_MSGTYPE_HOVER);
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

ARGB CButtonUI::StateTextColor() const {
  // A state colour with zero alpha counts as unset and the next state is tried, in the order
  // disabled, pushed, hot, focused, then the label's colour.
  if (!IsEnabled()) return m_dwDisabledTextColor;
  if ((m_uButtonState & UISTATE_PUSHED) && Orvo::AlphaOf(m_dwPushedTextColor))
    return m_dwPushedTextColor;
  if ((m_uButtonState & UISTATE_HOT) && Orvo::AlphaOf(m_dwHotTextColor)) return m_dwHotTextColor;
  if (IsFocused() && Orvo::AlphaOf(m_dwFocusedTextColor)) return m_dwFocusedTextColor;
  return m_dwTextColor;
}

void CButtonUI::paintBackgroundColor(PaintInfo& info, const SkPoint& offset) {
  // Same precedence as the text colours but without focus, falling back to the control's back
  // colour; a fully transparent result paints nothing.
  ARGB color = m_dwBackColor;
  if (!IsEnabled() && Orvo::AlphaOf(m_dwDisabledBkColor))
    color = m_dwDisabledBkColor;
  else if ((m_uButtonState & UISTATE_PUSHED) && Orvo::AlphaOf(m_dwPushedBkColor))
    color = m_dwPushedBkColor;
  else if ((m_uButtonState & UISTATE_HOT) && Orvo::AlphaOf(m_dwHotBkColor))
    color = m_dwHotBkColor;
  if (Orvo::AlphaOf(color) == 0) return;
  SkRect item = CRenderEngine::ToSkRect(m_rcItem);
  item.offset(offset.fX, offset.fY);
  info.context.fillRect(item, color);
}

void CButtonUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  // The pairs follow the colour precedence, disabled first, with the normal image as the fallback;
  // the fore image is drawn after it, on top.
  paintStateImage(info, offset,
                  {{!IsEnabled(), m_sDisabledImage},
                   {(m_uButtonState & UISTATE_PUSHED) != 0, m_sPushedImage},
                   {(m_uButtonState & UISTATE_HOT) != 0, m_sHotImage},
                   {IsFocused(), m_sFocusedImage}},
                  m_sNormalImage);
  if (!m_sForeImage.empty()) paintImage(info, offset, m_sForeImage);
}

void CButtonUI::paintText(PaintInfo& info, const SkPoint& offset) {
  const ARGB color = StateTextColor();
  // The disabled colour is returned even with zero alpha, so that case falls back here to the
  // normal text colour.
  PaintTextIn(info, offset, m_sText, Orvo::AlphaOf(color) ? color : m_dwTextColor);
}

}  // namespace DuiLib
