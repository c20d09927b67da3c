// A skinned window: on creation it builds its skin (skin group, folder and
// file given by the subclass) into its paint manager, receives every
// notification of its controls (Notify) and creates the controls its skin
// names that the toolkit does not know (CreateControl).
//
// Messages go, in this order, to the paint manager's pre-filters (input
// messages: the default-key hook for Return and Escape lives there), to the
// handlers below (OnCreate, OnClose, ...; each sets `handled` to keep the
// message), to HandleCustomMessage, to the paint manager, and finally to
// the default handling. OnClose may refuse a close by setting `handled`.
#pragma once

#include <string>

#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/ui_interfaces.h"
#include "platform/skindo/window/window_wnd.h"

namespace DuiLib {

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  CPaintManagerUI* GetPaintManager() { return &m_PaintManager; }

  // Called after the skin is attached.
  virtual void InitWindow() {}
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(const wchar_t* pstrClass) override;
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 protected:
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  // The skin group (a folder of the resource path); empty for the root.
  virtual std::wstring GetSkinGroup() { return std::wstring(); }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }

  // Return and Escape pressed in the window; non-zero keeps the key from the
  // focused control. By default Escape closes the window with IDCANCEL.
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);

  virtual LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnActivate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // Messages none of the handlers above took (WM_ACTIVATE included).
  virtual LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;

  CPaintManagerUI m_PaintManager;
};

}  // namespace DuiLib
