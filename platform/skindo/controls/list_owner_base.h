// What list owners (a list, a combo box) share whatever container they are
// built on: the shared item look, the selected index, and items that learn
// their owner and index as they are added and removed. An item added
// selected becomes the selection. Built for CVerticalLayoutUI (lists) and
// CContainerUI (combo boxes); each owner selects in its own way.
#pragma once

#include "platform/skindo/controls/list_interfaces.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/layouts/vertical_layout.h"

namespace DuiLib {

template <class Base>
class CListOwnerBaseUI : public Base, public IListOwnerUI {
 public:
  // Answers "IListOwner" with the owner interface.
  void* GetInterface(const wchar_t* name) override;

  bool AddAt(CControlUI* control, int index) override;
  bool Add(CControlUI* control) override { return AddAt(control, this->GetCount()); }
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }

 protected:
  // Unselects the selected item (without events) and leaves none selected.
  void ClearSelection();

  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;

 private:
  // Gives the items from `from` on their index.
  void Reindex(int from);
};

extern template class CListOwnerBaseUI<CContainerUI>;
extern template class CListOwnerBaseUI<CVerticalLayoutUI>;

}  // namespace DuiLib
