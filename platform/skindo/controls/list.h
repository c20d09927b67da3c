// A vertical, scrolling list of items (CListLabelElementUI for text,
// CListContainerElementUI for rows of controls). One item is selected at a
// time: by a click, by the arrow keys, or by code; a change sends
// "itemselect" (wParam the new index, lParam the old one). The "item…"
// attributes set the look of text items and the item backgrounds.
#pragma once

#include "platform/skindo/controls/list_owner_base.h"

namespace DuiLib {

class CListUI : public CListOwnerBaseUI<CVerticalLayoutUI> {
 public:
  CListUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;

 private:
};

// Reads an "item…" attribute into a list look; false when the name is none.
bool SetListInfoAttribute(TListInfoUI* look, const std::wstring& name, const std::wstring& value);

}  // namespace DuiLib
