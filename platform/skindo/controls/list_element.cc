/*
 * Handles events for one-control list items: shared item events first, then hot tracking, then the
 * owner, if there is one, for everything else.
 */
#include "platform/skindo/controls/list_element.h"

#include <cwchar>

namespace DuiLib {

const wchar_t* CListElementUI::GetClass() const { return L"ListElementUI"; }

void* CListElementUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ListElement") == 0) return this;
  return CListItemBaseUI::GetInterface(name);
}

void CListElementUI::DoEvent(TEventUI& event) {
  // With mouse input turned off, pointer events (those strictly between the two range markers)
  // skip the item's own handling and go straight to the owner.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner)
      m_pOwner->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  if (DoItemEvent(event)) return;
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSELEAVE:
      // A leave always clears hot. Other moves set it only while the item is enabled and the
      // pointer is inside it.
      SetHot(event.Type != UIEVENT_MOUSELEAVE && IsEnabled() && PtInRect(m_rcItem, event.ptMouse));
      return;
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

}  // namespace DuiLib
