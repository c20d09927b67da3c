/*
 * Keeps each item's owner and index, and the owner's selected index, correct while children are
 * added and removed. An index is a child position. Reindex skips children that are not items, but
 * they still take up a position, so an item's index matches its GetItemAt position.
 */
#include "platform/skindo/controls/list_owner_base.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {

IListItemUI* AsListItem(CControlUI* control) {
  return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}

}  // namespace

template <class Base>
void* CListOwnerBaseUI<Base>::GetInterface(const wchar_t* name) {
  // Returns the IListOwnerUI part of the object, which is what items cast the result to in
  // SetOwner.
  if (name && std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return Base::GetInterface(name);
}

template <class Base>
void CListOwnerBaseUI<Base>::Reindex(int from) {
  for (int i = std::max(0, from); i < this->GetCount(); ++i) {
    if (IListItemUI* item = AsListItem(this->GetItemAt(i))) item->SetIndex(i);
  }
}

template <class Base>
bool CListOwnerBaseUI<Base>::AddAt(CControlUI* control, int index) {
  if (!control) return false;
  // The owner is set before the base adds the control, so the item knows its list from the moment
  // it joins.
  if (IListItemUI* item = AsListItem(control)) item->SetOwner(this);
  if (!Base::AddAt(control, index)) return false;
  const int at = this->GetItemIndex(control);
  // Example: with item 2 selected, a control inserted at 1 moves the selection to 3.
  if (m_iCurSel >= at) ++m_iCurSel;
  Reindex(at);
  IListItemUI* item = AsListItem(control);
  if (item && item->IsSelected() && m_iCurSel != at) {
    // An item built selected becomes the selection.
    if (IListItemUI* old = AsListItem(this->GetItemAt(m_iCurSel))) old->Select(false, false);
    m_iCurSel = at;
  }
  return true;
}

template <class Base>
bool CListOwnerBaseUI<Base>::RemoveAt(int index, bool doNotDestroy) {
  if (!this->GetItemAt(index)) return false;
  if (!Base::RemoveAt(index, doNotDestroy)) return false;
  // Removing the selected item leaves none selected, with no event. Removing an item before it
  // shifts the selection down: with 3 selected, removing 1 gives 2.
  if (index == m_iCurSel)
    m_iCurSel = -1;
  else if (index < m_iCurSel)
    --m_iCurSel;
  Reindex(index);
  return true;
}

template <class Base>
void CListOwnerBaseUI<Base>::RemoveAll() {
  // The index is reset before the children go, so it never names a removed child.
  m_iCurSel = -1;
  Base::RemoveAll();
}

template <class Base>
void CListOwnerBaseUI<Base>::ClearSelection() {
  if (IListItemUI* item = AsListItem(this->GetItemAt(m_iCurSel))) item->Select(false, false);
  m_iCurSel = -1;
}

template class CListOwnerBaseUI<CContainerUI>;
template class CListOwnerBaseUI<CVerticalLayoutUI>;

}  // namespace DuiLib
