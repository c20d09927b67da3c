// The pop-up of a combo box: an owned tool window holding a list with copies
// of the combo's items. It deletes itself when its window is gone.
#pragma once

#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"

namespace DuiLib {

class CComboUI;
class CListUI;

class CComboWnd : public CWindowWnd, public INotifyUI {
 public:
  // Opens the pop-up for `owner`; null when no window could be made.
  static CComboWnd* Open(CComboUI* owner);
  // The combo is going away: forget it (the window closes on its own).
  void Detach() { m_pOwner = nullptr; }
  CPaintManagerUI* GetPaintManager() { return &m_pm; }

  void Notify(TNotifyUI& msg) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ComboWnd"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}
  void Choose(int index);
  RECT PlaceBelowOwner(int height) const;

  CComboUI* m_pOwner;
  CPaintManagerUI m_pm;
  CListUI* m_pList = nullptr;
  bool m_bChosen = false;
};

}  // namespace DuiLib
