// What list items share whatever control they are built on: their index and
// owner, selection through the owner (sends "itemclick"), "itemactivate" on a
// double click or Return, the "selected" attribute, and hot and selected
// backgrounds from the owner's item look. Built for CControlUI (one-control
// items) and CContainerUI (rows of controls).
#pragma once

#include "platform/skindo/controls/list_interfaces.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/control.h"

namespace DuiLib {

template <class Base>
class CListItemBaseUI : public Base, public IListItemUI {
 public:
  // Answers "ListItem" with the item interface.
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
  void paintBackgroundColor(PaintInfo& info, const SkPoint& offset) override;

 protected:
  // Clicks select, a double click or Return activates; true when the event
  // was used up.
  bool DoItemEvent(TEventUI& event);
  // Sets or clears the hot state, repainting on a change.
  void SetHot(bool hot);

  int m_iIndex = -1;
  IListOwnerUI* m_pOwner = nullptr;
  bool m_bSelected = false;
  UINT m_uButtonState = 0;
};

extern template class CListItemBaseUI<CControlUI>;
extern template class CListItemBaseUI<CContainerUI>;

}  // namespace DuiLib
