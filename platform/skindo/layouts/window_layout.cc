/*
 * Keeps a child window matched to this control. Attaching, and each change of position or
 * visibility, moves the window to the control's rect and shows or hides it to follow IsVisible.
 */
#include "platform/skindo/layouts/window_layout.h"

#include <cwchar>

#include "platform/skindo/window/window_api.h"

namespace DuiLib {

const wchar_t* CWindowLayoutUI::GetClass() const { return L"WindowLayoutUI"; }

void* CWindowLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"WindowLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CWindowLayoutUI::Attach(HWND hwnd) {
  m_hWnd = hwnd;
  SyncWindow();
}

HWND CWindowLayoutUI::Detach() {
  const HWND hwnd = m_hWnd;
  m_hWnd = nullptr;
  return hwnd;
}

void CWindowLayoutUI::SyncWindow() {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  // An empty rect, as before the first layout, leaves the window where it is.
  if (!IsRectEmpty(m_rcItem))
    ::SetWindowPos(m_hWnd, nullptr, m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left,
                   m_rcItem.bottom - m_rcItem.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The style bit counts too, so a window marked visible under a hidden parent is not shown again;
  // SW_SHOWNA shows it without activating it.
  const bool shown = ::IsWindowVisible(m_hWnd) || (::GetWindowLong(m_hWnd, GWL_STYLE) & WS_VISIBLE);
  if (IsVisible() != shown) ::ShowWindow(m_hWnd, IsVisible() ? SW_SHOWNA : SW_HIDE);
}

void CWindowLayoutUI::SetPos(RECT rect, bool needInvalidate) {
  CContainerUI::SetPos(rect, needInvalidate);
  SyncWindow();
}

void CWindowLayoutUI::SetVisible(bool visible) {
  CContainerUI::SetVisible(visible);
  SyncWindow();
}

void CWindowLayoutUI::SetInternVisible(bool visible) {
  CContainerUI::SetInternVisible(visible);
  SyncWindow();
}

}  // namespace DuiLib
