/*
 * Keeps CListUI's single selection in step with its items and reads the shared "item…" look
 * attributes. SelectItem clears the old item through ClearSelection, then marks the new one and
 * sends "itemselect". A clicked item reaches the same path: its Select calls back into SelectItem.
 * Up, Down, Home and End become SelectItem calls, and other events go to the vertical layout.
 */
#include "platform/skindo/controls/list.h"

#include <algorithm>
#include <cwchar>

#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/theme_manager.h"
#include "platform/skindo/window/win_defs.h"

namespace DuiLib {

// Each recognised name changes one field of the look and returns true. Unknown names return false,
// so the list hands them on to the layout.
bool SetListInfoAttribute(TListInfoUI* look, const std::wstring& name, const std::wstring& value) {
  if (name == L"itemfont") {
    look->font = value;
  } else if (name == L"itemalign") {
    // The three horizontal alignment bits are cleared first. "left", or any other value, therefore
    // leaves the left alignment, which has no bit of its own.
    look->textStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (value == L"center") look->textStyle |= DT_CENTER;
    if (value == L"right") look->textStyle |= DT_RIGHT;
  } else if (name == L"itemendellipsis") {
    if (ParseBool(value))
      look->textStyle |= DT_END_ELLIPSIS;
    else
      look->textStyle &= ~DT_END_ELLIPSIS;
  } else if (name == L"itemtextpadding") {
    look->textPadding = ParseRect(value);
  } else if (name == L"itemtextcolor") {
    look->textColor = CThemeManager::GetColor(value);
  } else if (name == L"itembkcolor") {
    look->bkColor = CThemeManager::GetColor(value);
  } else if (name == L"itemselectedtextcolor") {
    look->selectedTextColor = CThemeManager::GetColor(value);
  } else if (name == L"itemselectedbkcolor") {
    look->selectedBkColor = CThemeManager::GetColor(value);
  } else if (name == L"itemhottextcolor") {
    look->hotTextColor = CThemeManager::GetColor(value);
  } else if (name == L"itemhotbkcolor") {
    look->hotBkColor = CThemeManager::GetColor(value);
  } else if (name == L"itemdisabledtextcolor") {
    look->disabledTextColor = CThemeManager::GetColor(value);
  } else if (name == L"itemdisabledbkcolor") {
    look->disabledBkColor = CThemeManager::GetColor(value);
  } else if (name == L"itemlinecolor") {
    look->lineColor = CThemeManager::GetColor(value);
  } else if (name == L"itemshowhtml") {
    look->showHtml = ParseBool(value);
  } else if (name == L"itemheight") {
    // Text that is not a number gives 0, and 0 means the height comes from the font.
    look->itemHeight = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
  } else {
    return false;
  }
  return true;
}

CListUI::CListUI() { EnableScrollBar(true, false); }

const wchar_t* CListUI::GetClass() const { return L"ListUI"; }

void* CListUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"List") == 0) return this;
  return CListOwnerBaseUI::GetInterface(name);
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // Returning at once for the current index is what ends the call chain: item->Select below calls
  // back into this method with this same index.
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  // The old item is unselected silently before the new index is checked. An index that names
  // nothing therefore still leaves no item selected.
  ClearSelection();
  CControlUI* control = GetItemAt(index);
  if (!control) {
    // An index with no control, for example -1, leaves nothing selected. The event carries -1 as
    // wParam and is sent only when something was selected before. Only a negative index counts as
    // success.
    if (triggerEvent && old >= 0) Notify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(-1), old);
    return index < 0;
  }
  auto* item = static_cast<IListItemUI*>(control->GetInterface(L"ListItem"));
  // A control that is not a list item, or is hidden or disabled, is refused. The earlier selection
  // stays cleared and no event is sent.
  if (!item || !control->IsVisible() || !control->IsEnabled()) return false;
  // m_iCurSel is set before the item is told. The item's call back into SelectItem then finds the
  // index equal and returns.
  m_iCurSel = index;
  item->Select(true, false);
  if (takeFocus) control->SetFocus();
  EnsureVisible(control);
  if (triggerEvent) Notify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
  return true;
}

void CListUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (name && value && SetListInfoAttribute(&m_ListInfo, name, value)) {
    Invalidate();
    return;
  }
  CVerticalLayoutUI::SetAttribute(name, value);
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    const int count = GetCount();
    int target = m_iCurSel;
    switch (event.wParam) {
      // Example with 5 items and item 4 selected: Down gives min(4, 5) = 4, which equals the
      // selection, so nothing happens. With nothing selected (-1), Up and Down both give 0. With
      // no items, Down and End give -1 and are skipped below.
      case VK_UP:
        target = std::max(0, m_iCurSel - 1);
        break;
      case VK_DOWN:
        target = std::min(count - 1, m_iCurSel + 1);
        break;
      case VK_HOME:
        target = 0;
        break;
      case VK_END:
        target = count - 1;
        break;
      default:
        CVerticalLayoutUI::DoEvent(event);
        return;
    }
    // Handled keys are used up even when the selection does not move. takeFocus is set, so the
    // newly selected item gets the focus.
    if (target >= 0 && target != m_iCurSel) SelectItem(target, true);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

}  // namespace DuiLib
