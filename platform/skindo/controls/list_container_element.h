// A list item that holds controls (a row laid out by a page): its children
// fill it; clicks on children that do not use them select the row. Rows have
// the height given to them (fixed height).
#pragma once

#include "platform/skindo/controls/list_item_base.h"

namespace DuiLib {

class CListContainerElementUI : public CListItemBaseUI<CContainerUI> {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  void DoEvent(TEventUI& event) override;
};

}  // namespace DuiLib
