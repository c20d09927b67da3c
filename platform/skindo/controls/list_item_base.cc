/*
 * Implements the item side of the list protocol for both control bases. Select sets the flag first
 * and then asks the owner to select the item's index. The owner clears the old item and calls
 * Select back, which returns early because the flag is already set. DoItemEvent is kept separate
 * so the concrete items can run it before their own cases. Painting takes its colours from the
 * owner's TListInfoUI.
 */
#include "platform/skindo/controls/list_item_base.h"

#include <cwchar>

#include "platform/skindo/core/render_engine.h"
#include "platform/skindo/window/win_defs.h"

namespace DuiLib {

template <class Base>
void* CListItemBaseUI<Base>::GetInterface(const wchar_t* name) {
  // The cast moves the pointer to the IListItemUI part of the object. Callers cast the returned
  // void* straight to IListItemUI*, so they need this adjusted pointer.
  if (name && std::wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  return Base::GetInterface(name);
}

template <class Base>
void CListItemBaseUI<Base>::SetOwner(CControlUI* owner) {
  // A parent that does not answer "IListOwner" leaves the item without an owner.
  m_pOwner = owner ? static_cast<IListOwnerUI*>(owner->GetInterface(L"IListOwner")) : nullptr;
}

template <class Base>
bool CListItemBaseUI<Base>::Select(bool select, bool triggerEvent) {
  if (!this->IsEnabled()) return false;
  if (select == m_bSelected) return true;
  m_bSelected = select;
  // Unselecting does not reach the owner. The owner's ClearSelection calls this with false and
  // resets its own index itself.
  if (select && m_pOwner) m_pOwner->SelectItem(m_iIndex, false, triggerEvent);
  this->Invalidate();
  return true;
}

template <class Base>
void CListItemBaseUI<Base>::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"selected") == 0) {
    // Only the exact text "true" selects, and no event is sent. With no owner yet, only the flag
    // is set, and the owner's AddAt later adopts the item as its selection.
    Select(value && std::wcscmp(value, L"true") == 0, false);
    return;
  }
  Base::SetAttribute(name, value);
}

template <class Base>
bool CListItemBaseUI<Base>::Activate() {
  // The control-level Activate is called directly, whatever the base is.
  if (!CControlUI::Activate()) return false;
  this->Notify(DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

template <class Base>
bool CListItemBaseUI<Base>::DoItemEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (this->IsEnabled()) {
        // "itemclick" goes out before Select, so its handlers still see the previous selection. A
        // right-button press selects as well.
        this->Notify(DUI_MSGTYPE_ITEMCLICK);
        Select();
        this->Invalidate();
      }
      // A disabled item still uses up the click, so the click does not reach the owner.
      return true;
    case UIEVENT_DBLCLICK:
      if (this->IsEnabled()) Activate();
      return true;
    case UIEVENT_KEYDOWN:
      if (event.wParam == VK_RETURN && this->IsEnabled()) {
        Activate();
        return true;
      }
      return false;
    default:
      return false;
  }
}

template <class Base>
void CListItemBaseUI<Base>::SetHot(bool hot) {
  if (hot == ((m_uButtonState & UISTATE_HOT) != 0)) return;
  m_uButtonState = hot ? (m_uButtonState | UISTATE_HOT) : (m_uButtonState & ~UISTATE_HOT);
  this->Invalidate();
}

template <class Base>
void CListItemBaseUI<Base>::paintBackgroundColor(PaintInfo& info, const SkPoint& offset) {
  ARGB color = this->m_dwBackColor;
  if (const TListInfoUI* look = m_pOwner ? m_pOwner->GetListInfo() : nullptr) {
    // Priority is disabled, then selected, then hot, then the list's plain colour. Each applies
    // only when its alpha is non-zero, and the plain colour only when the item has no back colour
    // of its own.
    if (!this->IsEnabled() && Orvo::AlphaOf(look->disabledBkColor))
      color = look->disabledBkColor;
    else if (m_bSelected && Orvo::AlphaOf(look->selectedBkColor))
      color = look->selectedBkColor;
    else if ((m_uButtonState & UISTATE_HOT) && Orvo::AlphaOf(look->hotBkColor))
      color = look->hotBkColor;
    else if (Orvo::AlphaOf(look->bkColor) && !Orvo::AlphaOf(color))
      color = look->bkColor;
  }
  SkRect item = CRenderEngine::ToSkRect(this->m_rcItem);
  item.offset(offset.fX, offset.fY);
  if (Orvo::AlphaOf(color)) info.context.fillRect(item, color);
  if (const TListInfoUI* look = m_pOwner ? m_pOwner->GetListInfo() : nullptr) {
    // The line colour is a one-pixel strip along the bottom edge, drawn over the background.
    if (Orvo::AlphaOf(look->lineColor))
      info.context.fillRect(
          SkRect::MakeLTRB(item.fLeft, item.fBottom - 1, item.fRight, item.fBottom),
          look->lineColor);
  }
}

// The member definitions exist only in this file, so these two bases are the only ones the
// header's extern declarations can link to.
template class CListItemBaseUI<CControlUI>;
template class CListItemBaseUI<CContainerUI>;

}  // namespace DuiLib
