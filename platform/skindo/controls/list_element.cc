#include "platform/skindo/controls/list_element.h"

#include <cwchar>

#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/window/win_defs.h"

namespace DuiLib {

const wchar_t* CListElementUI::GetClass() const { return L"ListElementUI"; }

void* CListElementUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (name && std::wcscmp(name, L"ListElement") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CListElementUI::SetOwner(CControlUI* owner) {
  m_pOwner = owner ? static_cast<IListOwnerUI*>(owner->GetInterface(L"IListOwner")) : nullptr;
}

bool CListElementUI::Select(bool select, bool triggerEvent) {
  if (!IsEnabled()) return false;
  if (select == m_bSelected) return true;
  m_bSelected = select;
  if (select && m_pOwner) m_pOwner->SelectItem(m_iIndex, false, triggerEvent);
  Invalidate();
  return true;
}

void CListElementUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"selected") == 0) {
    Select(value && std::wcscmp(value, L"true") == 0, false);
    return;
  }
  CControlUI::SetAttribute(name, value);
}

bool CListElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  Notify(DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner)
      m_pOwner->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (IsEnabled()) {
        Notify(DUI_MSGTYPE_ITEMCLICK);
        Select();
        Invalidate();
      }
      return;
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) Activate();
      return;
    case UIEVENT_KEYDOWN:
      if (event.wParam == VK_RETURN && IsEnabled()) {
        Activate();
        return;
      }
      break;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSELEAVE: {
      const bool hot =
          event.Type != UIEVENT_MOUSELEAVE && IsEnabled() && PtInRect(m_rcItem, event.ptMouse);
      if (hot != ((m_uButtonState & UISTATE_HOT) != 0)) {
        m_uButtonState = hot ? (m_uButtonState | UISTATE_HOT) : (m_uButtonState & ~UISTATE_HOT);
        Invalidate();
      }
      return;
    }
    case UIEVENT_BUTTONUP:
      return;
    default:
      break;
  }
  if (m_pOwner)
    m_pOwner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

void CListElementUI::paintBackgroundColor(PaintInfo& info, const SkPoint& offset) {
  ARGB color = m_dwBackColor;
  if (const TListInfoUI* look = m_pOwner ? m_pOwner->GetListInfo() : nullptr) {
    if (!IsEnabled() && Orvo::AlphaOf(look->disabledBkColor))
      color = look->disabledBkColor;
    else if (m_bSelected && Orvo::AlphaOf(look->selectedBkColor))
      color = look->selectedBkColor;
    else if ((m_uButtonState & UISTATE_HOT) && Orvo::AlphaOf(look->hotBkColor))
      color = look->hotBkColor;
    else if (Orvo::AlphaOf(look->bkColor) && !Orvo::AlphaOf(color))
      color = look->bkColor;
  }
  SkRect item = CRenderEngine::ToSkRect(m_rcItem);
  item.offset(offset.fX, offset.fY);
  if (Orvo::AlphaOf(color)) info.context.fillRect(item, color);
  if (const TListInfoUI* look = m_pOwner ? m_pOwner->GetListInfo() : nullptr) {
    if (Orvo::AlphaOf(look->lineColor))
      info.context.fillRect(
          SkRect::MakeLTRB(item.fLeft, item.fBottom - 1, item.fRight, item.fBottom),
          look->lineColor);
  }
}

}  // namespace DuiLib
