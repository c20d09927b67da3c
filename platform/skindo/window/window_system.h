// The window layer's state: every window by handle, with its position, size,
// visibility, activation and timers; message sending and posting; modal
// loops; painting. Windows live on the UI thread (the thread that created the
// first window, which runs base::MessageLoopForUI). IsWindow and PostMessage
// may be called from any thread; everything else belongs to the UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fundo/single_thread_task_runner.h"
#include "platform/skindo/window/drop_target.h"
#include "platform/skindo/window/window_backend.h"

namespace Orvo {
class GraphicsContext;
class Image;
}  // namespace Orvo

namespace DuiLib {

// The answer to WM_KEYDOWN of a window whose focused control acted on the
// key: the key's character is not sent after it.
inline constexpr LRESULT kKeyUsed = 0x4B5553;

// What receives a window's messages (CWindowWnd implements it).
class IWindowProcedure {
 public:
  virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~IWindowProcedure() = default;
};

class WindowSystem {
 public:
  static WindowSystem& Get();

  // Creation sends WM_NCCREATE, WM_CREATE (lParam: the CREATESTRUCTW; -1 refuses
  // the window) and WM_SIZE, then shows the window when WS_VISIBLE is set.
  // Null when the parent is not a window or WM_CREATE refused.
  HWND CreateWindowEx(IWindowProcedure* procedure, DWORD exStyle, const wchar_t* className,
                      const wchar_t* title, DWORD style, int x, int y, int width, int height,
                      HWND parent, void* createParams);
  // Destroys the window after its owned and child windows: WM_DESTROY, then
  // WM_NCDESTROY once the handle is no longer valid.
  bool DestroyWindow(HWND hwnd);

  bool IsWindow(HWND hwnd) const;
  // Replaces the procedure of a window (null: only the default handling).
  void SetProcedure(HWND hwnd, IWindowProcedure* procedure);
  LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Queues the message on the UI loop; it is dropped when the window is gone
  // by then. False when the window does not exist now.
  bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Input from a backend or a test driver: dropped (false) when the window
  // is gone or disabled; mouse messages go to the capture window when one is
  // set; a button press activates the window's top-level window first.
  bool DispatchInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                     LRESULT* answer = nullptr);
  // A key press from a backend or a test driver: the key-down, then for
  // Backspace, Tab, Return and Escape without Ctrl their character, unless
  // the window answered the key-down with kKeyUsed. False when dropped.
  bool DispatchKeyPress(HWND hwnd, WPARAM key, LPARAM flags);

  // A call that blocks the UI thread (a blocking request) begins or ends
  // (ScopedBlockingCall); nested calls count as the outermost one. The input
  // that arrives meanwhile waits in the backend's queue: it is dropped when
  // the loop runs again, not acted on after the call.
  void BeginBlockingCall();
  void EndBlockingCall();
  // Asked by a backend before it dispatches input stamped with its input
  // time (`source` tells keys and buttons apart): true for a press, or a
  // wheel notch (kOnce), stamped within a blocking call (from the ms it began
  // to the ms it ended), and for the release of a press that was dropped.
  enum class InputEdge { kPress, kRelease, kOnce };
  bool DropsInput(InputEdge edge, uint32_t source, uint32_t time);

  // Runs a modal loop for `hwnd`: its owner is disabled, the loop runs until
  // the window is destroyed, the owner is enabled and activated again. Gives
  // the value of the WM_CLOSE that ended the window (0 without one). A quit
  // of every loop (base::MessageLoop::QuitAllWhenIdle) ends it too, with the
  // window left open.
  UINT RunModalLoop(HWND hwnd);

  bool ShowWindow(HWND hwnd, int command);
  bool IsWindowVisible(HWND hwnd) const;
  bool IsIconic(HWND hwnd) const;
  bool IsZoomed(HWND hwnd) const;
  bool EnableWindow(HWND hwnd, bool enable);
  bool IsWindowEnabled(HWND hwnd) const;
  bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  bool GetWindowRect(HWND hwnd, RECT* rect) const;
  bool GetClientRect(HWND hwnd, RECT* rect) const;
  bool ClientToScreen(HWND hwnd, POINT* point) const;
  bool ScreenToClient(HWND hwnd, POINT* point) const;
  HWND GetParent(HWND hwnd) const;
  HWND GetOwner(HWND hwnd) const;
  // The top-level window that holds `hwnd` (itself when it is one).
  HWND GetTopLevel(HWND hwnd) const;
  std::vector<HWND> GetChildren(HWND hwnd) const;
  std::vector<HWND> GetTopLevelWindows() const;
  bool SetWindowText(HWND hwnd, const std::wstring& text);
  std::wstring GetWindowText(HWND hwnd) const;
  std::wstring GetClassName(HWND hwnd) const;
  LONG GetWindowLong(HWND hwnd, int index) const;
  LONG SetWindowLong(HWND hwnd, int index, LONG value);
  bool IsTopmost(HWND hwnd) const;

  // Activation (top-level windows only). Activating sends WM_ACTIVATE and
  // WM_SETFOCUS to the new window after WM_ACTIVATE (WA_INACTIVE) and
  // WM_KILLFOCUS to the old one.
  bool SetActiveWindow(HWND hwnd);
  HWND GetActiveWindow() const { return active_; }
  // Deactivates the active window without activating another (what clicking
  // another program's window does).
  void DeactivateAll();

  // The window that received the last mouse input.
  HWND GetMouseWindow() const { return mouse_window_; }

  HWND SetCapture(HWND hwnd);
  bool ReleaseCapture();
  HWND GetCapture() const { return capture_; }

  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse);
  bool KillTimer(HWND hwnd, UINT_PTR id);

  bool InvalidateRect(HWND hwnd, const RECT* rect);
  bool ValidateRect(HWND hwnd, const RECT* rect);
  bool UpdateWindow(HWND hwnd);
  // Paints a window through `context` (called by backends): WM_PAINT with the
  // context available to BeginPaint.
  void PaintWindow(HWND hwnd, Orvo::GraphicsContext& context, const RECT& dirty);
  HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
  // A picture of the window's client area with its visible child windows,
  // painted now.
  std::shared_ptr<Orvo::Image> RenderWindow(HWND hwnd);

  // Video frames (any thread): the window shows `frame` over what its
  // WM_PAINT draws, stretched to its client area, until the next frame. A
  // frame that is already shown changes nothing; a new one is painted on the
  // UI thread. False when the window is gone or the frame is no news.
  bool PresentVideoFrame(HWND hwnd, std::shared_ptr<const Orvo::Image> frame);
  // The client size of a window that shows video frames, as the UI thread last
  // saw it; false before it is known.
  bool GetVideoFrameSize(HWND hwnd, int* width, int* height) const;

  void SetCursor(HWND hwnd, HCURSOR cursor);
  void SetToolTip(HWND hwnd, const std::wstring& text);
  // Modifier keys held now (MK_SHIFT, MK_CONTROL), as the backend last saw
  // them; mouse messages update it from their wParam.
  WPARAM GetModifiers() const { return modifiers_; }
  void SetModifiers(WPARAM modifiers) { modifiers_ = modifiers & (MK_SHIFT | MK_CONTROL); }
  void SetIcon(HWND hwnd, HICON icon);
  void BeginMoveDrag(HWND hwnd, POINT screen);

  HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
  HRESULT RevokeDragDrop(HWND hwnd);
  IDropTarget* GetDropTarget(HWND hwnd) const;

  // Reports from backends.
  void NotifyBoundsChanged(HWND hwnd, const RECT& bounds);
  void NotifyActivated(HWND hwnd, bool active);
  // The window manager minimised or restored a top-level window: WM_SIZE as
  // ShowWindow sends it, nothing when the state is already known.
  void NotifyMinimized(HWND hwnd, bool minimized);
  void NotifyCloseRequested(HWND hwnd);

  IWindowBackend& backend();
  // The thread the windows live on, once known.
  bool IsUIThread() const;

 private:
  struct Window;

  WindowSystem();
  Window* Find(HWND hwnd) const;
  bool IsTopLevel(const Window& window) const;
  void SetVisible(Window& window, bool visible);
  void ActivateFallback(HWND closing);
  static int OnTimer(void* data);
  void PaintVideoFrame(HWND hwnd, Orvo::GraphicsContext& context, const RECT& client);
  // UI thread: a new frame waits; repaint and note the client size.
  void InvalidateVideo(HWND hwnd);

  struct VideoFrame {
    std::shared_ptr<const Orvo::Image> frame;
    bool paintPosted = false;
    int clientWidth = 0;
    int clientHeight = 0;
  };

  std::unordered_map<HWND, std::unique_ptr<Window>> windows_;
  std::vector<HWND> order_;  // creation order, for stable listings
  uintptr_t next_handle_ = 0x10000;
  HWND active_ = nullptr;
  HWND capture_ = nullptr;
  HWND mouse_window_ = nullptr;
  WPARAM modifiers_ = 0;
  std::thread::id ui_thread_;

  // Blocking calls, in the backend's input time: the one running (while
  // depth > 0) and the last few that ended, oldest first.
  int blocking_depth_ = 0;
  uint32_t blocking_start_ = 0;
  std::deque<std::pair<uint32_t, uint32_t>> blocked_spans_;
  // Keys and buttons whose press was dropped, until their release is.
  std::unordered_set<uint32_t> dropped_presses_;

  mutable std::mutex live_lock_;
  std::unordered_set<HWND> live_;                            // guarded by live_lock_
  std::shared_ptr<base::SingleThreadTaskRunner> ui_runner_;  // guarded by live_lock_

  mutable std::mutex video_lock_;
  std::unordered_map<HWND, VideoFrame> video_;  // guarded by video_lock_
};

}  // namespace DuiLib
