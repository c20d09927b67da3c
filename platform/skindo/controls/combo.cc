/*
 * A drop-down list box that keeps its items as container children but gives them no room, paints
 * only the selected item's text and an arrow or state image, and shows the items in a CComboWnd
 * pop-up opened by Activate. m_pWindow is the state shared with the pop-up: Activate sets it, the
 * pop-up clears it through OnDropClosed as its window goes away, and the destructor detaches and
 * destroys a pop-up that is still open. Keys, the wheel and the pop-up all change the selection
 * through SelectItem, which sends "itemselect".
 */
#include "platform/skindo/controls/combo.h"

#include <algorithm>
#include <cwchar>

#include "platform/skindo/controls/combo_wnd.h"
#include "platform/skindo/controls/hot_state.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

// White fill and a one-pixel grey border, so a box with no skin attributes still shows a frame.
CComboUI::CComboUI() {
  m_dwBackColor = 0xFFFFFFFF;
  m_dwBorderColor = 0xFFABADB3;
  m_nBorderSize = 1;
}

CComboUI::~CComboUI() {
  // Nulling m_pWindow and detaching come before DestroyWindow, so the pop-up's final message finds
  // no owner and does not call OnDropClosed on this object while it is being destroyed.
  if (m_pWindow) {
    CComboWnd* window = m_pWindow;
    m_pWindow = nullptr;
    window->Detach();
    ::DestroyWindow(window->GetHWND());
  }
}

const wchar_t* CComboUI::GetClass() const { return L"ComboUI"; }

void* CComboUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Combo") == 0) return this;
  return CListOwnerBaseUI::GetInterface(name);
}

// Only an enabled box takes part in tab order.
UINT CComboUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP : 0; }

std::wstring CComboUI::GetText() const {
  const CControlUI* item = GetItemAt(m_iCurSel);
  return item ? item->GetText() : std::wstring();
}

bool CComboUI::Activate() {
  // An open pop-up counts as success without a second "dropdown"; the redraw runs either way so
  // the pushed look set on button-down shows.
  if (!CControlUI::Activate()) return false;
  if (m_pWindow) return true;
  m_pWindow = CComboWnd::Open(this);
  if (m_pWindow) Notify(DUI_MSGTYPE_DROPDOWN);
  Invalidate();
  return m_pWindow != nullptr;
}

HWND CComboUI::GetDropWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

// Called from the pop-up as its window ends: forgets the window and drops the pushed flag set on
// button-down, so the box stops looking pressed once the list is gone.
void CComboUI::OnDropClosed() {
  m_pWindow = nullptr;
  m_uButtonState &= ~UISTATE_PUSHED;
  Invalidate();
}

void CComboUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  // Dropping hot and pushed flags stops a box that is enabled again from coming back lit.
  if (!enabled) m_uButtonState = 0;
}

bool CComboUI::RemoveAt(int index, bool doNotDestroy) {
  if (!CListOwnerBaseUI::RemoveAt(index, doNotDestroy)) return false;
  Invalidate();
  return true;
}

void CComboUI::RemoveAll() {
  CListOwnerBaseUI::RemoveAll();
  Invalidate();
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // Choosing the current index again succeeds at once and sends no notice.
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  ClearSelection();
  CControlUI* control = GetItemAt(index);
  if (control) {
    auto* item = static_cast<IListItemUI*>(control->GetInterface(L"ListItem"));
    // An item without the ListItem interface, or a disabled one, is refused with false; the
    // selection stays as ClearSelection left it.
    if (!item || !control->IsEnabled()) {
      Invalidate();
      return false;
    }
    m_iCurSel = index;
    item->Select(true, false);
  }
  if (takeFocus) SetFocus();
  Invalidate();
  // "itemselect" goes out only when the index really moved, with the new index as wParam and the
  // old one as lParam.
  if (triggerEvent && m_iCurSel != old)
    Notify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), old);
  // With 3 items, SelectItem(5) finds no control and returns false, while SelectItem(-1) clears
  // the selection and returns true.
  return control != nullptr || index < 0;
}

void CComboUI::SetTextPadding(RECT padding) {
  m_rcTextPadding = padding;
  Invalidate();
}

void CComboUI::SetAttribute(const wchar_t* name_in, const wchar_t* value_in) {
  const std::wstring name = name_in ? name_in : L"";
  const std::wstring value = value_in ? value_in : L"";
  // List-info attributes shared with the list come first; the image attributes after them only
  // store the name, which is used at the next paint.
  if (SetListInfoAttribute(&m_ListInfo, name, value)) {
    Invalidate();
  } else if (name == L"dropboxsize") {
    SetDropBoxSize(ParseSize(value));
  } else if (name == L"dropbox") {
    SetDropBoxAttributeList(value);
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == L"normalimage") {
    m_sNormalImage = value;
  } else if (name == L"hotimage") {
    m_sHotImage = value;
  } else if (name == L"pushedimage") {
    m_sPushedImage = value;
  } else if (name == L"focusedimage") {
    m_sFocusedImage = value;
  } else if (name == L"disabledimage") {
    m_sDisabledImage = value;
  } else {
    CContainerUI::SetAttribute(name_in, value_in);
  }
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    // Button-down and double-click return without reaching the base handler, so the push and the
    // pop-up are handled here alone.
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED;
        Activate();
      }
      return;
    case UIEVENT_BUTTONUP:
      m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      UpdateHotState(*this, m_uButtonState, event.Type);
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_KEYDOWN:
      switch (event.wParam) {
        case VK_UP:
          // Arrow keys step one item with no wrap: Up at index 0 does nothing, and Down with no
          // selection (index -1) goes to 0 because -1 + 1 < count.
          if (m_iCurSel > 0) SelectItem(m_iCurSel - 1);
          return;
        case VK_DOWN:
          if (m_iCurSel + 1 < GetCount()) SelectItem(m_iCurSel + 1);
          return;
        case VK_RETURN:
        case VK_SPACE:
          Activate();
          return;
        default:
          break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      if (IsEnabled() && IsFocused()) {
        // SB_LINEDOWN moves down and any other wheel code moves up; at index 0 a wheel-up gives
        // -1, which is rejected, but the event is still consumed.
        const int next = m_iCurSel + (event.wParam == SB_LINEDOWN ? 1 : -1);
        if (next >= 0 && next < GetCount()) SelectItem(next);
        return;
      }
      break;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

// Zero size keeps the items out of the box's own area.
SIZE CComboUI::LayoutChildren(const RECT&) { return SIZE{0, 0}; }

void CComboUI::DoPaint(PaintInfo& info, const SkPoint& offset) {
  CControlUI::DoPaint(info, offset);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  // Hit tests stop at the box so clicks never reach the hidden items; other searches still descend
  // into them.
  if (flags & UIFIND_HITTEST) return CControlUI::FindControl(proc, data, flags);
  return CContainerUI::FindControl(proc, data, flags);
}

void CComboUI::paintStatusImage(PaintInfo& info, const SkPoint& offset) {
  // The state images are listed as disabled, pushed, hot, focused, with normal as the fallback;
  // when none is painted the code draws the arrow instead.
  if (paintStateImage(info, offset,
                      {{!IsEnabled(), m_sDisabledImage},
                       {(m_uButtonState & UISTATE_PUSHED) != 0, m_sPushedImage},
                       {(m_uButtonState & UISTATE_HOT) != 0, m_sHotImage},
                       {IsFocused(), m_sFocusedImage}},
                      m_sNormalImage))
    return;
  // No images: a small arrow at the right edge.
  const float cx = static_cast<float>(m_rcItem.right) - 12 + offset.fX;
  const float cy = static_cast<float>(m_rcItem.top + m_rcItem.bottom) / 2 + offset.fY;
  const ARGB color = IsEnabled() ? 0xFF606060 : 0xFFB0B0B0;
  info.context.drawLine(SkPoint{cx - 4, cy - 2}, SkPoint{cx, cy + 2}, color, 1.5f);
  info.context.drawLine(SkPoint{cx, cy + 2}, SkPoint{cx + 4, cy - 2}, color, 1.5f);
}

void CComboUI::paintText(PaintInfo& info, const SkPoint& offset) {
  const std::wstring text = GetText();
  if (text.empty()) return;
  // The default padding of 24 on the right keeps the text clear of the arrow.
  RECT rect{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  OffsetRect(&rect, static_cast<int>(offset.fX), static_cast<int>(offset.fY));
  const ARGB color = IsEnabled() ? m_ListInfo.textColor : m_ListInfo.disabledTextColor;
  // Text is forced onto one vertically centred line, and colours and font come from the shared
  // list info rather than label fields.
  const UINT style = (m_ListInfo.textStyle | DT_SINGLELINE | DT_VCENTER) & ~DT_WORDBREAK;
  if (m_ListInfo.showHtml)
    CRenderEngine::DrawHtmlText(info.context, m_pManager, rect, text, color, m_ListInfo.font,
                                style);
  else
    CRenderEngine::DrawText(info.context, m_pManager, rect, text, color, m_ListInfo.font, style);
}

}  // namespace DuiLib
