/*
 * Keeps one selected child visible and the rest hidden, with m_iCurSel following the selected
 * index through adds, removals and selection. Layout gives each visible child the whole rect minus
 * its padding.
 */
#include "platform/skindo/layouts/tab_layout.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

const wchar_t* CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"TabLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!control) return false;
  // Only a visible child added while nothing is selected becomes selected; every other child is
  // hidden before insertion, so adding never shows a second page.
  const bool select = m_iCurSel < 0 && control->IsVisible();
  if (!select) control->SetVisible(false);
  if (!CContainerUI::AddAt(control, index)) return false;
  const int at = GetItemIndex(control);
  if (select) {
    m_iCurSel = at;
  } else if (m_iCurSel >= at) {
    ++m_iCurSel;
  }
  return true;
}

bool CTabLayoutUI::RemoveAt(int index, bool doNotDestroy) {
  if (!GetItemAt(index)) return false;
  const bool was_selected = index == m_iCurSel;
  if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
  if (was_selected) {
    // Cleared first so SelectItem does not return early on an equal index; the page that took the
    // removed one's place, or the last page, is selected without an event.
    m_iCurSel = -1;
    if (GetCount() > 0) SelectItem(std::min(index, GetCount() - 1), false);
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  m_iCurSel = index;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  // lParam is -1 when nothing was selected before.
  if (triggerEvent) Notify(DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(index), old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
  const int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index, triggerEvent);
}

void CTabLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && std::wcscmp(name, L"selectedid") == 0) {
    SelectItem(static_cast<int>(std::wcstol(value, nullptr, 10)), false);
    return;
  }
  CContainerUI::SetAttribute(name, value);
}

SIZE CTabLayoutUI::LayoutChildren(const RECT& rect) {
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT padding = child->GetPadding();
    RECT pos{rect.left + padding.left, rect.top + padding.top, rect.right - padding.right,
             rect.bottom - padding.bottom};
    const SIZE size = child->EstimateSize(SIZE{pos.right - pos.left, pos.bottom - pos.top});
    if (size.cx > 0) pos.right = pos.left + size.cx;
    if (size.cy > 0) pos.bottom = pos.top + size.cy;
    child->SetPos(pos, false);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace DuiLib
