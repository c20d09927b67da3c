// A container that carries a child window (WS_CHILD): the window follows the
// control's position and visibility. The window is not owned.
#pragma once

#include "platform/skindo/core/container.h"

namespace DuiLib {

class CWindowLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;

  void Attach(HWND hwnd);
  HWND Detach();
  HWND GetHWND() const { return m_hWnd; }

  void SetPos(RECT rect, bool needInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;

 private:
  void SyncWindow();

  HWND m_hWnd = nullptr;
};

}  // namespace DuiLib
