// The window functions the system's code calls, with the Windows names and
// meanings, on the window layer of WindowSystem. Like the Windows API they
// live in the global namespace. PostMessage and IsWindow may be called from
// any thread, everything else on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_backend.h"

namespace Orvo {
class Image;
}

BOOL IsWindow(HWND hwnd);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND hwnd);

BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
HWND GetParent(HWND hwnd);
HWND GetWindowOwner(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const wchar_t* text);
std::wstring GetWindowText(HWND hwnd);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);

HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL BringWindowToTop(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();

HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void* unused);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

BOOL GetCursorPos(POINT* point);
// Negative (high bit set) while the key is held; for VK_SHIFT and VK_CONTROL.
short GetKeyState(int key);
// Standard cursors by IDC_ number; `instance` is ignored.
HCURSOR LoadCursor(HINSTANCE instance, int id);
HCURSOR SetCursor(HCURSOR cursor);
// The standard cursor number of a handle made by LoadCursor, else 0.
int GetStandardCursorId(HCURSOR cursor);

// Tray icon of the desktop (the backend's).
BOOL Shell_NotifyIconW(DWORD action, NOTIFYICONDATAW* data);

// Pop-up menus: built in code, shown by the backend.
HMENU CreatePopupMenu();
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const wchar_t* text);
HMENU GetSubMenu(HMENU menu, int position);
BOOL DestroyMenu(HMENU menu);
// Shows the menu at (x, y) in screen coordinates. With TPM_RETURNCMD the
// chosen command is returned, else it is posted to `owner` as WM_COMMAND and
// the result is whether one was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* unused);

namespace DuiLib {

// The work area of the screen (for centring windows).
RECT GetWorkArea();
bool SetClipboardText(const std::wstring& text);
std::wstring GetClipboardText();
// The system's file dialog; true with the chosen paths, false when cancelled
// (also when the application quits while it is open).
bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* paths);
// Marks a call that blocks the UI thread while it lives, such as a blocking
// request: the keys and clicks that arrive meanwhile are dropped, not acted on
// once it returns. UI thread only.
class ScopedBlockingCall {
 public:
  ScopedBlockingCall();
  ~ScopedBlockingCall();
  ScopedBlockingCall(const ScopedBlockingCall&) = delete;
  ScopedBlockingCall& operator=(const ScopedBlockingCall&) = delete;
};
// A picture of a window as it paints now, with its visible child windows.
std::shared_ptr<Orvo::Image> RenderWindowImage(HWND hwnd);
// From any thread: shows a video frame in the window, over what its WM_PAINT
// draws and stretched to its client area, until the next frame. The frame must
// not change once given. A new frame is painted on the UI thread; the frame
// already shown again repaints nothing. False when the window is gone or the
// frame is the one shown.
bool PresentVideoFrame(HWND hwnd, std::shared_ptr<const Orvo::Image> frame);
// From any thread: the client size of a window that shows video frames, as the
// UI thread last painted it; false before its first frame was painted.
bool GetVideoFrameSize(HWND hwnd, int* width, int* height);
// Icons from image files (window and tray icons); the image behind a handle.
HICON LoadIconFromFile(const std::wstring& path);
std::shared_ptr<Orvo::Image> GetIconImage(HICON icon);
// A cursor made of an image with its hot spot.
HCURSOR CreateImageCursor(std::shared_ptr<Orvo::Image> image, POINT hotSpot);
std::shared_ptr<Orvo::Image> GetCursorImage(HCURSOR cursor, POINT* hotSpot);
// The items of a menu made by CreatePopupMenu.
const std::vector<MenuItem>* GetMenuItems(HMENU menu);
// The menu a tray host shows by itself for the owner's icon `id` (see
// IWindowBackend::SetTrayIconMenu); hosts that leave the menu to the program
// send the icon's callback message as before.
bool SetTrayIconMenu(HWND owner, UINT id, HMENU menu);
// True while the desktop shows a tray icon of the window; changes arrive as
// WM_TRAYICONSHOWN.
bool IsTrayIconShown(HWND owner);

}  // namespace DuiLib

BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
