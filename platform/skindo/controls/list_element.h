// The base of one-control list items: selection by click (sends "itemclick",
// selects the item through its owner), "itemactivate" on a double click or
// Return, hot and selected backgrounds from the owner's item look.
#pragma once

#include "platform/skindo/controls/list_interfaces.h"
#include "platform/skindo/core/control.h"

namespace DuiLib {

class CListElementUI : public CControlUI, public IListItemUI {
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
  // Sends "itemactivate".
  bool Activate() override;

  // "selected": the item starts selected (its list takes it when it is added).
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void paintBackgroundColor(PaintInfo& info, const SkPoint& offset) override;

 protected:
  int m_iIndex = -1;
  IListOwnerUI* m_pOwner = nullptr;
  bool m_bSelected = false;
  UINT m_uButtonState = 0;
};

}  // namespace DuiLib
