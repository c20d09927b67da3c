// A list item that holds controls (a row laid out by a page): its children
// fill it; clicks on children that do not use them select the row. Rows have
// the height given to them (fixed height).
#pragma once

#include "platform/skindo/controls/list_interfaces.h"
#include "platform/skindo/core/container.h"

namespace DuiLib {

class CListContainerElementUI : public CContainerUI, public IListItemUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }

  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int index) override { m_iIndex = index; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(CControlUI* owner) override;
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool select = true, bool triggerEvent = true) override;
  bool Activate() override;

  // "selected": the item starts selected (its list takes it when it is added).
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintBackgroundColor(PaintInfo& info, const SkPoint& offset) override;

 private:
  int m_iIndex = -1;
  IListOwnerUI* m_pOwner = nullptr;
  bool m_bSelected = false;
  UINT m_uButtonState = 0;
};

}  // namespace DuiLib
