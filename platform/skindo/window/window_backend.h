// The one interface between the window layer and what shows windows: the
// headless backend (offscreen surfaces, for tests and tools) or a desktop
// backend. Everything above it (window records, messages, modal loops,
// activation, timers, painting) is shared by all backends.
//
// A backend reports what happens to its windows through WindowSystem:
// DispatchInput (mouse, keys, characters), PaintWindow (when a surface needs
// painting), NotifyBoundsChanged, NotifyActivated, NotifyCloseRequested and
// the drag entry points.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/skindo/window/win_defs.h"

namespace DuiLib {

struct NativeWindowParams {
  HWND hwnd = nullptr;
  // Set for WS_CHILD windows: their bounds are in the parent's client space.
  HWND parent = nullptr;
  HWND owner = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring className;
  std::wstring title;
  RECT bounds;
};

class INativeWindow {
 public:
  virtual ~INativeWindow() = default;

  // SW_HIDE, SW_SHOW (with or without activation), SW_MINIMIZE, SW_RESTORE,
  // SW_MAXIMIZE; the window layer has already updated its own state.
  virtual void Show(int command) = 0;
  virtual void SetBounds(const RECT& bounds) = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  // Marks part of the client area for repainting (client coordinates).
  virtual void Invalidate(const RECT& rect) = 0;
  // During a paint: what is marked and lies in `rect` and in the area being
  // painted needs no further paint (it is painted now).
  virtual void Validate(const RECT& rect) = 0;
  // Paints what is marked now.
  virtual void Update() = 0;
  // Raises the window and gives it the keyboard.
  virtual void Activate() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void SetCursor(HCURSOR cursor) = 0;
  virtual void SetIcon(HICON icon) = 0;
  // The tooltip text shown near the pointer; empty hides it.
  virtual void SetToolTip(const std::wstring& text) = 0;
  // Keeps the pointer's events with this window while set.
  virtual void SetCapture(bool capture) = 0;
  // Starts moving the window with the pointer (a press in the caption).
  virtual void BeginMoveDrag(POINT screen) = 0;
};

struct FileDialogRequest {
  HWND owner = nullptr;
  // Display names and patterns separated by "|": "Videos|*.mp4;*.mkv|All|*.*".
  std::wstring filter;
  std::wstring title;
  bool multiSelect = false;
  bool save = false;
  // Chooses a folder instead of files (the filter is not used).
  bool folder = false;
};

struct MenuItem {
  UINT id = 0;
  UINT flags = MF_STRING;
  std::wstring text;
  std::vector<MenuItem> children;
};

struct TrayIconState {
  HWND owner = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  HICON icon = nullptr;
  std::wstring tip;
  std::wstring balloonTitle;
  std::wstring balloonText;
  // The menu a tray host shows by itself (SetTrayIconMenu).
  std::vector<MenuItem> menu;
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;

  virtual const char* GetName() const = 0;
  virtual std::unique_ptr<INativeWindow> CreateNativeWindow(const NativeWindowParams& params) = 0;
  // The usable part of the screen, in screen coordinates.
  virtual RECT GetWorkArea() = 0;
  virtual POINT GetCursorPos() = 0;
  virtual void SetClipboardText(const std::wstring& text) = 0;
  virtual std::wstring GetClipboardText() = 0;
  // The time stamp input gets now, in the clock of the stamps this backend
  // hands to WindowSystem::DropsInput (milliseconds, wrapping at 2^32).
  virtual uint32_t GetInputTime() = 0;
  // Runs the open (or save) file dialog; true with the chosen paths, false when
  // cancelled. A quit of every loop (base::MessageLoop::QuitAllWhenIdle) closes
  // it as cancelled.
  virtual bool RunFileDialog(const FileDialogRequest& request,
                             std::vector<std::wstring>* paths) = 0;
  // Shows a pop-up menu at a screen point; the chosen command, or 0.
  virtual UINT RunPopupMenu(HWND owner, const std::vector<MenuItem>& items, POINT screen) = 0;
  // NIM_ADD, NIM_MODIFY or NIM_DELETE of one tray icon. Clicks on the icon are
  // posted to its owner as the callback message (wParam the id, lParam the
  // mouse message).
  virtual bool UpdateTrayIcon(DWORD action, const TrayIconState& state) = 0;
  // The menu of a tray icon for hosts that show the menu themselves (a
  // StatusNotifierItem's): a chosen command is posted to the owner as
  // WM_COMMAND, and the first command also answers the host's secondary
  // activation. False when there is no such icon.
  virtual bool SetTrayIconMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu) = 0;
  // True while the desktop shows a tray icon of `owner`. A change is posted to
  // the owner as WM_TRAYICONSHOWN.
  virtual bool IsTrayIconShown(HWND owner) const = 0;
};

using WindowBackendFactory = std::function<std::unique_ptr<IWindowBackend>()>;

// Backends register themselves by name when their library loads. The first use
// picks the one named by $ZL_UI_BACKEND, else the highest-priority backend whose
// `available` answers true.
void RegisterWindowBackend(const char* name, int priority, std::function<bool()> available,
                           WindowBackendFactory factory);
IWindowBackend& GetWindowBackend();

}  // namespace DuiLib
