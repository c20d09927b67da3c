// Pages of which one is shown: the selected child fills the layout, the
// others are hidden. The first visible child added is selected. Changing the
// selection sends "tabselect" with wParam the new index and lParam the old.
#pragma once

#include "platform/skindo/core/container.h"

namespace DuiLib {

class CTabLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;

  int GetCurSel() const { return m_iCurSel; }
  bool SelectItem(int index, bool triggerEvent = true);
  bool SelectItem(CControlUI* control, bool triggerEvent = true);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 protected:
  SIZE LayoutChildren(const RECT& rect) override;

 private:
  int m_iCurSel = -1;
};

}  // namespace DuiLib
