// The headless window backend: windows are records with position, size,
// visibility and activation that paint into offscreen surfaces. Nothing is
// shown; tests and tools read the surfaces, answer file dialogs and menus,
// and move the pointer through this class. Chosen when no other backend is
// available or when ZL_UI_BACKEND=headless.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/skindo/window/window_backend.h"

namespace Orvo {
class Image;
}

namespace DuiLib {

class HeadlessWindow;

class HeadlessBackend : public IWindowBackend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // The running backend when it is this one, else null.
  static HeadlessBackend* Current();

  const char* GetName() const override { return "headless"; }
  std::unique_ptr<INativeWindow> CreateNativeWindow(const NativeWindowParams& params) override;
  RECT GetWorkArea() override { return work_area_; }
  POINT GetCursorPos() override { return cursor_; }
  void SetClipboardText(const std::wstring& text) override { clipboard_ = text; }
  std::wstring GetClipboardText() override { return clipboard_; }
  // The monotonic clock in milliseconds.
  uint32_t GetInputTime() override;
  bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>* paths) override;
  UINT RunPopupMenu(HWND owner, const std::vector<MenuItem>& items, POINT screen) override;
  bool UpdateTrayIcon(DWORD action, const TrayIconState& state) override;
  bool SetTrayIconMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu) override;
  bool IsTrayIconShown(HWND owner) const override;

  // For drivers and tests.
  void SetCursorPos(POINT screen) { cursor_ = screen; }
  void SetWorkArea(const RECT& area) { work_area_ = area; }
  // The next file dialog answers with these paths; nullopt cancels it. Dialogs
  // without a queued answer are cancelled.
  void QueueFileDialogAnswer(std::optional<std::vector<std::wstring>> paths);
  const std::optional<FileDialogRequest>& last_file_dialog() const { return last_file_dialog_; }
  // While held, a file dialog stays open, running a nested loop, until
  // CloseFileDialog answers it (with the next queued answer) or a quit of
  // every loop cancels it; its answer is spent either way.
  void HoldFileDialogs(bool hold) { hold_file_dialogs_ = hold; }
  bool file_dialog_open() const { return static_cast<bool>(close_file_dialog_); }
  void CloseFileDialog();
  // Input as a desktop delivers it, callable from any thread: stamped with
  // GetInputTime when it arrives, queued, and dispatched in order once the UI
  // loop runs. A key press is its key-down (with the character of an editing
  // key) and its key-up; a click is a left press and release at a client point.
  void QueueKeyPress(HWND hwnd, WPARAM key);
  void QueueClick(HWND hwnd, POINT client);
  // One queued message: WM_KEYDOWN (dispatched as a key press), WM_KEYUP,
  // WM_LBUTTONDOWN, WM_LBUTTONUP or WM_MOUSEMOVE.
  void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // True while queued input waits for the UI loop.
  bool input_queued();
  // The next pop-up menu answers with this command (0: dismissed).
  void QueueMenuAnswer(UINT command);
  const std::vector<MenuItem>& last_menu() const { return last_menu_; }
  const std::map<std::pair<HWND, UINT>, TrayIconState>& tray_icons() const { return tray_icons_; }
  // Whether a tray shows the icons (it does unless told otherwise); a change
  // is posted to every icon's owner as WM_TRAYICONSHOWN.
  void SetTrayPresent(bool present);
  // The moves handed to the window manager (BeginMoveDrag), oldest first.
  const std::vector<std::pair<HWND, POINT>>& move_drags() const { return move_drags_; }
  // The surface a window last painted (client size), or null.
  std::shared_ptr<Orvo::Image> GetSurface(HWND hwnd) const;
  HCURSOR GetWindowCursor(HWND hwnd) const;
  std::wstring GetWindowToolTip(HWND hwnd) const;

 private:
  friend class HeadlessWindow;

  struct QueuedInput {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
  };
  void Queue(std::initializer_list<QueuedInput> input);
  static int DispatchQueuedInput(void* data);
  void DispatchQueuedInput();

  std::map<HWND, HeadlessWindow*> windows_;
  RECT work_area_{0, 0, 1920, 1040};
  POINT cursor_{0, 0};
  std::wstring clipboard_;
  std::deque<std::optional<std::vector<std::wstring>>> file_answers_;
  std::optional<FileDialogRequest> last_file_dialog_;
  bool hold_file_dialogs_ = false;
  std::function<void()> close_file_dialog_;  // set while a held dialog is open
  std::mutex input_lock_;
  std::deque<QueuedInput> input_;  // guarded by input_lock_
  bool input_posted_ = false;      // guarded by input_lock_
  std::deque<UINT> menu_answers_;
  std::vector<MenuItem> last_menu_;
  std::map<std::pair<HWND, UINT>, TrayIconState> tray_icons_;
  bool tray_present_ = true;
  std::vector<std::pair<HWND, POINT>> move_drags_;
};

}  // namespace DuiLib
