// A window object: owns one window handle of the window layer and receives
// its messages in HandleMessage.
#pragma once

#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_system.h"

namespace DuiLib {

class CWindowWnd : public IWindowProcedure {
 public:
  CWindowWnd();
  // Destroys a window that still exists (without calling OnFinalMessage).
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Window classes need no registration here; kept for callers that ask.
  bool RegisterWindowClass() { return true; }

  // A WS_CHILD window is placed in `parent`; any other window is owned by it
  // (the owner is disabled while a modal loop runs). Null when the window
  // layer refuses the window (the parent is not a window, or WM_CREATE
  // answered -1).
  HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rect,
              HMENU menu = nullptr);
  HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT,
              HMENU menu = nullptr);
  HWND CreateDuiWindow(HWND parent, const wchar_t* name, DWORD style = 0, DWORD exStyle = 0);

  // Shows with activation (bTakeFocus) or without, or hides.
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Runs the window modally; returns the value it was closed with. The
  // window object may already be deleted (OnFinalMessage) when this returns.
  UINT ShowModal();
  // Posts WM_CLOSE with `result` as wParam; the close hook may still refuse.
  void Close(UINT result = IDOK);
  // Centres on the owner (or on the work area without a visible owner),
  // keeping the window inside the work area.
  void CenterWindow();
  void SetIcon(HICON icon);
  void ResizeClient(int cx = -1, int cy = -1);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  virtual const wchar_t* GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // After the handle is gone; the object may delete itself here.
  virtual void OnFinalMessage(HWND hwnd);

  HWND m_hWnd = nullptr;
};

}  // namespace DuiLib
