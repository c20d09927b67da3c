/*
 * Routes a row's events. Clicks, double clicks and Return go through the shared item handling, and
 * hot tracking covers the whole row. Wheel and other key events go to the owner, so the list
 * scrolls and the arrow keys move its selection.
 */
#include "platform/skindo/controls/list_container_element.h"

#include <cwchar>

namespace DuiLib {

const wchar_t* CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ListContainerElement") == 0) return this;
  return CListItemBaseUI::GetInterface(name);
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (DoItemEvent(event)) return;
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSELEAVE: {
      // Children pass their pointer events up: the row stays hot while the
      // pointer is anywhere over it.
      const bool hot = event.Type != UIEVENT_MOUSELEAVE || PtInRect(m_rcItem, event.ptMouse);
      // Every case reduces to "enabled and inside the row". A leave sent while the pointer moves
      // from the row onto a child still lies inside, so the row stays hot.
      SetHot(hot && IsEnabled() && PtInRect(m_rcItem, event.ptMouse));
      return;
    }
    case UIEVENT_BUTTONUP:
    case UIEVENT_SETCURSOR:
    case UIEVENT_MOUSEHOVER:
      // Button up and hover are used up here. Only the cursor request reaches the container.
      if (event.Type == UIEVENT_SETCURSOR) CContainerUI::DoEvent(event);
      return;
    default:
      break;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_KEYDOWN) {
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
      return;
    }
  }
  CContainerUI::DoEvent(event);
}

}  // namespace DuiLib
