// How list items and their owner (a list or a combo box) talk: the owner
// keeps the selection and the shared item look (TListInfoUI); items know
// their index and ask the owner to select them.
#pragma once

#include <string>

#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {

class CControlUI;

// The look of the items of one list, set by the list's "item…" attributes.
struct TListInfoUI {
  std::wstring font;  // skin font id
  UINT textStyle = DT_VCENTER | DT_SINGLELINE;
  RECT textPadding{6, 0, 6, 0};
  ARGB textColor = 0xFF000000;
  ARGB bkColor = 0;
  ARGB selectedTextColor = 0xFF000000;
  ARGB selectedBkColor = 0xFFC1E3FF;
  ARGB hotTextColor = 0xFF000000;
  ARGB hotBkColor = 0xFFE9F5FF;
  ARGB disabledTextColor = 0xFFA7A6AA;
  ARGB disabledBkColor = 0;
  ARGB lineColor = 0;
  bool showHtml = false;
  // Height of text items; 0: from the font.
  int itemHeight = 0;
};

class IListOwnerUI {
 public:
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  // Selects an item (-1: none); "itemselect" with wParam the new index and
  // lParam the old one when triggerEvent is set and the selection changes.
  virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
  virtual void DoEvent(TEventUI& event) = 0;

 protected:
  ~IListOwnerUI() = default;
};

class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true, bool triggerEvent = true) = 0;

 protected:
  ~IListItemUI() = default;
};

}  // namespace DuiLib
