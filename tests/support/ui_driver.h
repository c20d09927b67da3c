// Drives skinned windows of the headless backend the way a user would: finds
// controls by name, clicks, types, presses keys, hovers, scrolls, drops
// files, deactivates and closes windows, answers file dialogs and menus, and
// pumps the UI loop until a condition holds. Input goes through the window
// layer (WindowSystem::DispatchInput), so disabled windows refuse it as they
// would refuse a user.
//
// Needs a base::MessageLoopForUI on the calling thread and the headless
// backend (ZL_UI_BACKEND=headless when a desktop backend is available).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fundo/time.h"
#include "platform/skindo/core/control.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

namespace zl::test {

class UiDriver {
 public:
  // Windows.
  static std::vector<HWND> TopLevelWindows();
  // The newest top-level window with that title (or class), or null.
  static HWND FindWindowByTitle(const std::wstring& title);
  static HWND FindWindowByClass(const std::wstring& className);

  // The named control of a window or of its visible child windows (tab
  // pages), after a layout; null when there is none.
  static DuiLib::CControlUI* FindControl(HWND hwnd, const std::wstring& name);
  // The window that holds a named control, searched like FindControl.
  static HWND WindowOf(HWND hwnd, const std::wstring& name);
  // The centre of a visible control in the client coordinates of the window
  // that holds it (WindowOf).
  static std::optional<POINT> CenterOf(HWND hwnd, const std::wstring& name);

  // Pointer input. Named controls are found in the window or its child
  // windows, and the input goes to the window that holds them. Each answers
  // false when the control is missing or hidden, or when the window refuses
  // input.
  static bool MoveTo(HWND hwnd, POINT client);
  static bool ClickAt(HWND hwnd, POINT client);
  static bool Click(HWND hwnd, const std::wstring& name);
  static bool DoubleClick(HWND hwnd, const std::wstring& name);
  static bool RightClick(HWND hwnd, const std::wstring& name);
  // Rests the pointer on the control ("hover" without waiting).
  static bool Hover(HWND hwnd, const std::wstring& name);
  // The pointer leaves the window.
  static bool Leave(HWND hwnd);
  // Wheel notches over a control: positive scrolls down.
  static bool Wheel(HWND hwnd, const std::wstring& name, int notches);
  static bool Drag(HWND hwnd, POINT from, POINT to);

  // Keyboard input to the window's focused control.
  static bool TypeText(HWND hwnd, const std::wstring& text);
  // Key down and up; `modifiers` are MK_SHIFT and MK_CONTROL. Backspace, Tab,
  // Return and Escape also send their WM_CHAR after the key-down (not with
  // Ctrl), as the GTK backend does.
  static bool PressKey(HWND hwnd, WPARAM key, WPARAM modifiers = 0);

  // Input as a desktop delivers it, callable from any thread (so also while
  // the UI thread waits on a blocking call): queued with the time it arrives
  // and dispatched once the UI loop runs, as the GTK backend's events are. A
  // key press and release; a left click at a client point of `hwnd`.
  static void QueueKeyPress(HWND hwnd, WPARAM key);
  static void QueueClick(HWND hwnd, POINT client);
  // Runs the UI loop until the queued input is dispatched (or dropped).
  static bool PumpQueuedInput();

  // Drops files at a client point of a window through its drop target: drag
  // enter, drag over, drop. Answers the effect after the drag over, or
  // nullopt when the window has no drop target.
  static std::optional<DWORD> DropFiles(HWND hwnd, POINT client,
                                        const std::vector<std::wstring>& files);

  // Another application takes the activation.
  static void Deactivate();
  // Posts WM_CLOSE with the value, as the window's close button would.
  static void Close(HWND hwnd, UINT value);
  // Opens a combo box and clicks its item `index` in the pop-up.
  static bool SelectComboItem(HWND hwnd, const std::wstring& comboName, int index);

  // Answers for the next file dialog (paths, or cancel) and pop-up menu.
  static void AnswerNextFileDialog(std::vector<std::wstring> paths);
  static void CancelNextFileDialog();
  static void AnswerNextMenu(UINT command);

  // Runs the UI loop until `condition` holds (checked every few
  // milliseconds) or `limit` passes; answers whether it held. The default
  // limit is generous: window-system events come late on a loaded machine.
  static bool PumpUntil(const std::function<bool()>& condition,
                        base::TimeDelta limit = base::TimeDelta::FromSeconds(15));
  static void PumpFor(base::TimeDelta duration);
  // Runs what is ready now, paints included.
  static void PumpUntilIdle();
  // Once `find` gives a window (checked from the running loop, so also
  // inside modal loops), runs `action` with it. Gives up after `limit`.
  static void WhenWindow(std::function<HWND()> find, std::function<void(HWND)> action,
                         base::TimeDelta limit = base::TimeDelta::FromSeconds(10));

  // Paints the window now and writes it as PNG.
  static bool SaveScreenshot(HWND hwnd, const std::string& path);
};

}  // namespace zl::test
