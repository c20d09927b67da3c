// The base of one-control list items (see CListItemBaseUI); pointer events
// the item does not use go to its owner.
#pragma once

#include "platform/skindo/controls/list_item_base.h"

namespace DuiLib {

class CListElementUI : public CListItemBaseUI<CControlUI> {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  void DoEvent(TEventUI& event) override;
};

}  // namespace DuiLib
