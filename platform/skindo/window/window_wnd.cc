/*
 * CWindowWnd ties one window object to one WindowSystem handle. Create passes the object as the
 * window's procedure, and WindowProc records the handle on WM_NCCREATE and clears it on
 * WM_NCDESTROY before OnFinalMessage. Every other message goes to HandleMessage, which by default
 * falls back to DefWindowProc. The other methods forward to WindowSystem for m_hWnd, and most
 * return early once the handle is no longer a window.
 */
#include "platform/skindo/window/window_wnd.h"

#include <algorithm>

#include "platform/skindo/window/window_api.h"

namespace DuiLib {

CWindowWnd::CWindowWnd() = default;

// Clearing m_hWnd and removing the procedure before DestroyWindow keeps the destruction messages,
// WM_NCDESTROY included, away from this object while it is being destroyed, so OnFinalMessage is
// not called from here.
CWindowWnd::~CWindowWnd() {
  if (m_hWnd && WindowSystem::Get().IsWindow(m_hWnd)) {
    const HWND hwnd = m_hWnd;
    m_hWnd = nullptr;
    WindowSystem::Get().SetProcedure(hwnd, nullptr);
    WindowSystem::Get().DestroyWindow(hwnd);
  }
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle,
                        const RECT& rect, HMENU menu) {
  return Create(parent, name, style, exStyle, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, menu);
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x, int y,
                        int cx, int cy, HMENU) {
  // A super class name, when one is given, is used instead of the window class name.
  const wchar_t* class_name = GetSuperClassName() ? GetSuperClassName() : GetWindowClassName();
  // WindowProc already set m_hWnd during WM_NCCREATE; this assignment stores the returned handle,
  // which is null when the window was refused.
  m_hWnd = WindowSystem::Get().CreateWindowEx(this, exStyle, class_name, name, style, x, y, cx, cy,
                                              parent, this);
  return m_hWnd;
}

HWND CWindowWnd::CreateDuiWindow(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle) {
  // Zero position and size; placing and sizing the window is left to later calls.
  return Create(parent, name, style, exStyle, 0, 0, 0, 0, nullptr);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!WindowSystem::Get().IsWindow(m_hWnd)) return;
  // SW_SHOWNOACTIVATE shows the window without making it active.
  WindowSystem::Get().ShowWindow(m_hWnd,
                                 show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  // The handle is copied first because OnFinalMessage may delete this object while the modal loop
  // runs.
  const HWND hwnd = m_hWnd;
  if (!WindowSystem::Get().IsWindow(hwnd)) return 0;
  return WindowSystem::Get().RunModalLoop(hwnd);
}

void CWindowWnd::Close(UINT result) {
  if (!WindowSystem::Get().IsWindow(m_hWnd)) return;
  // The close is queued on the UI loop, so it takes effect after the current message returns.
  WindowSystem::Get().PostMessage(m_hWnd, WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow() {
  WindowSystem& system = WindowSystem::Get();
  RECT window;
  // Windows with a parent are left where they are.
  if (!system.GetWindowRect(m_hWnd, &window) || system.GetParent(m_hWnd)) return;
  const RECT work = GetWorkArea();
  RECT center = work;
  const HWND owner = system.GetOwner(m_hWnd);
  if (owner && system.IsWindowVisible(owner) && !system.IsIconic(owner))
    system.GetWindowRect(owner, &center);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // Example: owner spanning x 100 to 500 and a window 200 wide gives 300 - 100 = 200; in a work
  // area 0 to 1920 the clamp keeps 200.
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // The max is applied last, so a window wider than the work area lines up with its left edge.
  x = std::max<int>(work.left, std::min<int>(x, work.right - width));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
  // The -1 sizes are ignored because SWP_NOSIZE is set.
  system.SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(HICON icon) {
  // wParam 1 and 0 set the big and the small icon to the same image.
  SendMessage(WM_SETICON, 1, reinterpret_cast<LPARAM>(icon));
  SendMessage(WM_SETICON, 0, reinterpret_cast<LPARAM>(icon));
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT client;
  if (!WindowSystem::Get().GetClientRect(m_hWnd, &client)) return;
  // A negative size keeps the current client size: the client rectangle starts at 0, so right and
  // bottom are the width and height.
  if (cx < 0) cx = client.right;
  if (cy < 0) cy = client.bottom;
  WindowSystem::Get().SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy,
                                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowSystem::Get().SendMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowSystem::Get().PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWindowWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Set here so HandleMessage has the handle during creation, before CreateWindowEx returns.
  if (message == WM_NCCREATE) m_hWnd = hwnd;
  if (message == WM_NCDESTROY) {
    // Cleared before OnFinalMessage because that hook may delete the object; nothing touches
    // members after it.
    m_hWnd = nullptr;
    OnFinalMessage(hwnd);
    return 0;
  }
  return HandleMessage(message, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowSystem::Get().DefWindowProc(m_hWnd, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

}  // namespace DuiLib
