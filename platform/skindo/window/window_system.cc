/*
 * Keeps Win32-style window records keyed by handles it makes up, and drives them through a native
 * backend and the UI message loop. Messages are delivered synchronously to each window's procedure
 * by SendMessage. PostMessage, video frames and liveness checks may come from other threads, so
 * they go through the live and video locks and the UI task runner. The system also holds shared
 * state: the active window, the mouse capture, the mouse window, timers (glib sources), modal
 * loops (RunLoop), and spans of blocking calls used to drop stale input. Any SendMessage may
 * destroy windows, so methods look a record up again by handle after each one instead of keeping a
 * pointer.
 */
#include "platform/skindo/window/window_system.h"

#include <glib.h>

#include <algorithm>

#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

// One record per live handle, owned by windows_ through a unique_ptr and erased by DestroyWindow.
struct WindowSystem::Window {
  HWND handle = nullptr;
  IWindowProcedure* procedure = nullptr;
  // parent and owner are exclusive: CreateWindowEx sets parent only for WS_CHILD and otherwise
  // turns a given parent into the top-level owner.
  HWND parent = nullptr;  // WS_CHILD windows
  HWND owner = nullptr;   // owned pop-ups
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring className;
  std::wstring title;
  RECT rect;  // screen coordinates, or the parent's client coordinates for a child
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  bool topmost = false;
  // Set on entry to DestroyWindow so re-entrant destroys and SetActiveWindow skip a window already
  // being torn down.
  bool destroying = false;
  std::unique_ptr<INativeWindow> native;
  // Maps the caller's timer id to the glib source id so KillTimer and DestroyWindow can remove the
  // source.
  std::map<UINT_PTR, guint> timers;
  // Holds the reference taken by RegisterDragDrop; RevokeDragDrop or DestroyWindow releases it.
  IDropTarget* dropTarget = nullptr;
  // Non-null only while PaintWindow's WM_PAINT is running; BeginPaint hands it out as the HDC, and
  // its presence also blocks nested painting.
  Orvo::GraphicsContext* paintContext = nullptr;
  RECT paintRect;
  UINT closeValue = 0;          // wParam of the last WM_CLOSE
  // Points at a local of RunModalLoop. DestroyWindow writes closeValue through it, so WM_CLOSE's
  // wParam becomes the loop's result.
  UINT* modalResult = nullptr;  // set while a modal loop runs for the window
  base::Closure modalQuit;
};

namespace {

// Heap data owned by the glib timeout source and freed by FreeTimerData when that source is
// removed.
struct TimerData {
  HWND hwnd;
  UINT_PTR id;
};

void FreeTimerData(gpointer data) { delete static_cast<TimerData*>(data); }

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

// Only these presses activate the clicked top-level window in DispatchInput.
bool IsButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
}

// Turns a window rect into its client rect at the origin: {100,50,400,250} gives {0,0,300,200}.
RECT Sized(const RECT& rect) { return RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}; }

// Input times wrap: `a` is later than `b` when less than half the range ahead.
bool IsLater(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// How many ended blocking calls are remembered for input still queued.
constexpr size_t kBlockedSpansKept = 8;

}  // namespace

// The instance is created on first use and never deleted, so posted tasks and glib callbacks that
// call Get() always reach a live object.
WindowSystem& WindowSystem::Get() {
  static WindowSystem* instance = new WindowSystem;
  return *instance;
}

WindowSystem::WindowSystem() = default;

IWindowBackend& WindowSystem::backend() { return GetWindowBackend(); }

// Until the first window is created, every thread counts as the UI thread.
bool WindowSystem::IsUIThread() const {
  return ui_thread_ == std::thread::id() || ui_thread_ == std::this_thread::get_id();
}

// Returns null for a null or destroyed handle. Callers look up again after each SendMessage
// because a handler may have destroyed the record.
WindowSystem::Window* WindowSystem::Find(HWND hwnd) const {
  if (!hwnd) return nullptr;
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? nullptr : found->second.get();
}

bool WindowSystem::IsTopLevel(const Window& window) const { return !window.parent; }

HWND WindowSystem::CreateWindowEx(IWindowProcedure* procedure, DWORD exStyle,
                                  const wchar_t* className, const wchar_t* title, DWORD style,
                                  int x, int y, int width, int height, HWND parent,
                                  void* createParams) {
  // The first window created pins the UI thread; later calls from other threads fail.
  if (ui_thread_ == std::thread::id()) ui_thread_ = std::this_thread::get_id();
  if (!IsUIThread()) {
    LOG(ERROR) << "windows are created on the UI thread only";
    return nullptr;
  }
  if (parent && !Find(parent)) return nullptr;
  {
    // Under live_lock_ because PostMessage and PresentVideoFrame read ui_runner_ from other
    // threads.
    std::lock_guard<std::mutex> lock(live_lock_);
    // The loop of the newest window: a process may make a new UI loop after
    // an old one is gone (tests do).
    if (base::MessageLoop::current()) ui_runner_ = base::MessageLoop::current()->task_runner();
  }
  auto window = std::make_unique<Window>();
  // Each window gets a handle 16 past the previous one, so handles are not reused and a stale
  // handle never finds a newer window.
  next_handle_ += 16;
  const HWND hwnd = reinterpret_cast<HWND>(next_handle_);
  window->handle = hwnd;
  window->procedure = procedure;
  // The visible and disabled bits are kept as the record's flags instead of in style;
  // GetWindowLong merges them back in.
  window->style = style & ~(WS_VISIBLE | WS_DISABLED);
  window->exStyle = exStyle;
  window->enabled = !(style & WS_DISABLED);
  window->topmost = exStyle & WS_EX_TOPMOST;
  window->className = className ? className : L"";
  window->title = title ? title : L"";
  // A non-child created with a parent is owned by that parent's top-level window, so passing a
  // control's child window makes its dialog the owner.
  if (style & WS_CHILD)
    window->parent = parent;
  else if (parent)
    window->owner = GetTopLevel(parent);
  // CW_USEDEFAULT places the window at 0,0, and a default width gives a 0 by 0 size. A negative
  // width is clamped below, so -5 gives right equal to left.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  window->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};

  NativeWindowParams params;
  params.hwnd = hwnd;
  params.parent = window->parent;
  params.owner = window->owner;
  params.style = window->style;
  params.exStyle = exStyle;
  params.className = window->className;
  params.title = window->title;
  params.bounds = window->rect;
  // The record is stored and marked live before the native window exists and before any message,
  // so Find and IsWindow succeed from the first callback.
  windows_[hwnd] = std::move(window);
  order_.push_back(hwnd);
  {
    std::lock_guard<std::mutex> lock(live_lock_);
    live_.insert(hwnd);
  }
  Find(hwnd)->native = backend().CreateNativeWindow(params);

  CREATESTRUCTW create;
  create.lpCreateParams = createParams;
  create.hwndParent = parent;
  create.x = x;
  create.y = y;
  create.cx = width;
  create.cy = height;
  create.style = static_cast<LONG>(style);
  create.dwExStyle = exStyle;
  create.lpszName = title;
  create.lpszClass = className;
  SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create));
  // A WM_NCCREATE handler may destroy the window, which ends creation with no handle.
  if (!Find(hwnd)) return nullptr;
  // -1 from WM_CREATE is the failure answer: the half-built window is torn down with the usual
  // WM_DESTROY and WM_NCDESTROY.
  if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  Window* created = Find(hwnd);
  if (!created) return nullptr;
  const RECT client = Sized(created->rect);
  // The first WM_SIZE carries the client size; a 640 by 480 window sends width 640 and height 480.
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  // WS_VISIBLE is applied only after WM_CREATE and WM_SIZE, so showing and activating see a fully
  // created window.
  if ((style & WS_VISIBLE) && Find(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return Find(hwnd) ? hwnd : nullptr;
}

bool WindowSystem::DestroyWindow(HWND hwnd) {
  Window* window = Find(hwnd);
  // A second call for the same window, including one from its own WM_DESTROY handler, returns
  // false.
  if (!window || window->destroying) return false;
  window->destroying = true;
  const HWND owner = window->owner;
  const HWND parent = window->parent;
  // Owned and child windows go first, newest first.
  const std::vector<HWND> snapshot = order_;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    const Window* other = Find(*it);
    if (other && (other->owner == hwnd || other->parent == hwnd)) DestroyWindow(*it);
  }
  if (capture_ == hwnd) ReleaseCapture();
  if (mouse_window_ == hwnd) mouse_window_ = nullptr;
  // The active window is deactivated before WM_DESTROY so its handlers still see a live window;
  // active_ is cleared first so nothing routes activation back to it.
  const bool was_active = active_ == hwnd;
  if (was_active) {
    active_ = nullptr;
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
  }
  SendMessage(hwnd, WM_DESTROY, 0, 0);

  window = Find(hwnd);
  // Removing the glib sources also frees their TimerData, so no WM_TIMER arrives after WM_DESTROY.
  for (const auto& [id, source] : window->timers) g_source_remove(source);
  window->timers.clear();
  if (window->dropTarget) window->dropTarget->Release();
  window->dropTarget = nullptr;
  {
    std::lock_guard<std::mutex> lock(live_lock_);
    // After this, PostMessage and PresentVideoFrame from other threads refuse the handle.
    live_.erase(hwnd);
  }
  {
    std::lock_guard<std::mutex> lock(video_lock_);
    video_.erase(hwnd);
  }
  // The record is moved out before erasing so its procedure and modal fields stay usable after the
  // handle is already unknown to Find.
  std::unique_ptr<Window> record = std::move(windows_[hwnd]);
  windows_.erase(hwnd);
  std::erase(order_, hwnd);
  record->native.reset();
  if (record->modalResult) *record->modalResult = record->closeValue;

  // The handle is gone: the procedure's final message.
  if (record->procedure) record->procedure->WindowProc(hwnd, WM_NCDESTROY, 0, 0);

  // The parent repaints the area the child covered.
  if (parent) InvalidateRect(parent, nullptr);
  // Activation passes to the owner only when the destroyed window was active; ActivateFallback
  // skips an owner that is hidden or disabled.
  if (was_active && owner) ActivateFallback(owner);
  // The modal loop is quit last, after the result was written and the record removed.
  if (record->modalQuit) record->modalQuit.Run();
  return true;
}

bool WindowSystem::IsWindow(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(live_lock_);
  return live_.count(hwnd) > 0;
}

void WindowSystem::SetProcedure(HWND hwnd, IWindowProcedure* procedure) {
  Window* window = Find(hwnd);
  if (window) window->procedure = procedure;
}

// Calls the procedure synchronously on the UI thread. A window with no procedure gets
// DefWindowProc, and an unknown handle gets 0.
LRESULT WindowSystem::SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsUIThread()) {
    LOG(ERROR) << "SendMessage is for the UI thread; message " << message << " dropped";
    return 0;
  }
  Window* window = Find(hwnd);
  if (!window) return 0;
  // Remembered so a modal loop ending in this window's destruction returns the close code.
  if (message == WM_CLOSE) window->closeValue = static_cast<UINT>(wParam);
  IWindowProcedure* procedure = window->procedure;
  if (!procedure) return DefWindowProc(hwnd, message, wParam, lParam);
  return procedure->WindowProc(hwnd, message, wParam, lParam);
}

// Callable from any thread. The handle is checked now and again when the task runs on the UI loop,
// because the window may be destroyed in between; the result says whether the task was queued, not
// delivered.
bool WindowSystem::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<base::SingleThreadTaskRunner> runner;
  {
    std::lock_guard<std::mutex> lock(live_lock_);
    if (!live_.count(hwnd)) return false;
    runner = ui_runner_;
  }
  if (!runner) return false;
  return runner->PostTask(FROM_HERE, base::Closure([hwnd, message, wParam, lParam] {
                            WindowSystem& system = WindowSystem::Get();
                            if (system.Find(hwnd))
                              system.SendMessage(hwnd, message, wParam, lParam);
                          }));
}

LRESULT WindowSystem::DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching the SC_ value.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // SC_CLOSE goes through WM_CLOSE so the procedure can still refuse it; only an unhandled
          // WM_CLOSE reaches DestroyWindow.
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SETCURSOR:
      SetCursor(hwnd, ::LoadCursor(nullptr, IDC_ARROW));
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETICON:
      SetIcon(hwnd, reinterpret_cast<HICON>(lParam));
      return 0;
    default:
      (void)lParam;
      // Every other message gets 0, so an unhandled WM_CREATE counts as success.
      return 0;
  }
}

// Delivers native input to a window and returns false when it was dropped (unknown or disabled
// window, or the target was lost during activation). The procedure's answer goes to answer.
bool WindowSystem::DispatchInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* answer) {
  Window* window = Find(hwnd);
  if (!window) return false;
  HWND target = hwnd;
  // Wheel points are screen points; other mouse points are client points.
  if (IsMouseMessage(message) && message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL &&
      capture_ && capture_ != hwnd && Find(capture_)) {
    // Captured mouse input is re-addressed through screen space. With the source at screen 100,100
    // and the capture window at 50,60, client point 10,10 becomes 60,50.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &point);
    ScreenToClient(capture_, &point);
    lParam = MAKELPARAM(point.x, point.y);
    target = capture_;
  }
  // Input is dropped when the target or any ancestor is disabled, which is how an owner disabled
  // by a modal loop ignores clicks.
  for (HWND h = target; h; h = GetParent(h))
    if (!IsWindowEnabled(h)) return false;
  // A press first activates the target's top-level window unless it is WS_EX_NOACTIVATE;
  // activation handlers may destroy the target, hence the check after.
  if (IsButtonDown(message)) {
    const HWND top = GetTopLevel(target);
    const Window* top_window = Find(top);
    if (top != active_ && top_window && !(top_window->exStyle & WS_EX_NOACTIVATE))
      SetActiveWindow(top);
    if (!Find(target)) return false;
  }
  if (IsMouseMessage(message)) {
    mouse_window_ = target;
    // Mouse messages carry the MK_ button and modifier flags in wParam, except wheel messages,
    // whose wParam holds the wheel delta.
    if (message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL) SetModifiers(wParam);
  }
  const LRESULT result = SendMessage(target, message, wParam, lParam);
  if (answer) *answer = result;
  return true;
}

// Sends WM_KEYDOWN, then for Backspace, Tab, Return and Escape a WM_CHAR with their control
// characters.
bool WindowSystem::DispatchKeyPress(HWND hwnd, WPARAM key, LPARAM flags) {
  LRESULT answer = 0;
  if (!DispatchInput(hwnd, WM_KEYDOWN, key, flags, &answer)) return false;
  // The characters of editing keys follow their key-down, as on Windows.
  const WPARAM character = key == VK_BACK     ? 0x08
                           : key == VK_TAB    ? 0x09
                           : key == VK_RETURN ? 0x0D
                           : key == VK_ESCAPE ? 0x1B
                                              : 0;
  // No character follows when the key-down answered kKeyUsed, when Ctrl is held, or when the
  // key-down handler destroyed the window.
  if (character && answer != kKeyUsed && !(modifiers_ & MK_CONTROL) && IsWindow(hwnd))
    DispatchInput(hwnd, WM_CHAR, character, flags);
  return true;
}

// Blocking calls nest; only the outermost call records its start time.
void WindowSystem::BeginBlockingCall() {
  if (blocking_depth_++ == 0) blocking_start_ = backend().GetInputTime();
}

void WindowSystem::EndBlockingCall() {
  // An unmatched end is ignored, and only the outermost end records the span. Past
  // kBlockedSpansKept spans, the oldest is forgotten.
  if (blocking_depth_ == 0 || --blocking_depth_ > 0) return;
  blocked_spans_.emplace_back(blocking_start_, backend().GetInputTime());
  if (blocked_spans_.size() > kBlockedSpansKept) blocked_spans_.pop_front();
}

// A press is dropped when its time falls inside a running blocking call or within any remembered
// span, ends included. Its release is dropped only if that press was. For example, with span 1000
// to 1500, a press at 1200 is dropped along with its later release, while a press at 1600 passes
// and clears any stale entry for that source.
bool WindowSystem::DropsInput(InputEdge edge, uint32_t source, uint32_t time) {
  if (edge == InputEdge::kRelease) return dropped_presses_.erase(source) > 0;
  bool blocked = blocking_depth_ > 0 && !IsLater(blocking_start_, time);
  for (const auto& [start, end] : blocked_spans_)
    blocked = blocked || (!IsLater(start, time) && !IsLater(time, end));
  if (edge == InputEdge::kPress) {
    if (blocked)
      dropped_presses_.insert(source);
    else
      dropped_presses_.erase(source);  // its release, when it comes, is this press's
  }
  return blocked;
}

// Runs a nested loop until the window is destroyed or modalQuit runs, and returns the close value
// written by DestroyWindow, or 0. The owner is disabled meanwhile.
UINT WindowSystem::RunModalLoop(HWND hwnd) {
  Window* window = Find(hwnd);
  if (!window) return 0;
  const HWND owner = window->owner;
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, false);
  UINT result = 0;
  base::RunLoop loop;
  window->modalResult = &result;
  window->modalQuit = loop.QuitClosure();
  // A hidden window is shown, which activates it; a visible one is only activated.
  if (!window->visible)
    ShowWindow(hwnd, SW_SHOWNORMAL);
  else
    SetActiveWindow(hwnd);
  // Showing can destroy the window, in which case no loop runs and result stays 0.
  if (Find(hwnd)) loop.Run();
  // A quit may end the loop while the window lives on: its record must not
  // point into this finished frame.
  if (Window* still = Find(hwnd)) {
    still->modalResult = nullptr;
    still->modalQuit = base::Closure();
  }
  // The owner is re-enabled only if it was enabled before, so nested modal loops leave it disabled
  // until the outer one ends. It is activated only when nothing else took activation.
  if (owner && Find(owner)) {
    if (owner_was_enabled) EnableWindow(owner, true);
    if (IsWindowVisible(owner) && !active_) SetActiveWindow(owner);
  }
  return result;
}

// A child's change repaints its area in the parent. Showing a top-level window clears the tooltips
// of every other top-level window.
void WindowSystem::SetVisible(Window& window, bool visible) {
  window.visible = visible;
  if (window.parent) InvalidateRect(window.parent, &window.rect);
  // A window that opens (a pop-up, a dialog) hides every tooltip on show.
  if (visible && IsTopLevel(window))
    for (const auto& [hwnd, other] : windows_)
      if (other.get() != &window && IsTopLevel(*other)) other->native->SetToolTip(L"");
}

// Returns whether the window was visible before, like Win32.
bool WindowSystem::ShowWindow(HWND hwnd, int command) {
  Window* window = Find(hwnd);
  if (!window) return false;
  const bool was_visible = window->visible;
  switch (command) {
    case SW_HIDE: {
      if (!was_visible) return false;
      SetVisible(*window, false);
      window->native->Show(SW_HIDE);
      SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
      // Hiding the active window passes activation to its owner; if that is not possible, nothing
      // stays active.
      if (active_ == hwnd) {
        if (Find(hwnd)) ActivateFallback(Find(hwnd)->owner);
        if (active_ == hwnd) DeactivateAll();
      }
      return was_visible;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      window->minimized = true;
      window->maximized = false;
      if (!was_visible) SetVisible(*window, true);
      window->native->Show(SW_MINIMIZE);
      SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      if (active_ == hwnd) DeactivateAll();
      return was_visible;
    }
    default:
      break;
  }
  // Only top-level windows activate, and not for the no-activate commands or a WS_EX_NOACTIVATE
  // window.
  const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                        !(window->exStyle & WS_EX_NOACTIVATE) && IsTopLevel(*window);
  const bool was_minimized = window->minimized;
  window->minimized = false;
  if (command == SW_MAXIMIZE) window->maximized = true;
  if (command == SW_RESTORE) window->maximized = false;
  if (!was_visible) SetVisible(*window, true);
  window->native->Show(command);
  if (!was_visible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  // Coming back from minimised resends WM_SIZE with the current client size, since minimising sent
  // SIZE_MINIMIZED with 0 by 0.
  if (was_minimized && Find(hwnd)) {
    const RECT client = Sized(Find(hwnd)->rect);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  }
  if (activate && Find(hwnd)) SetActiveWindow(hwnd);
  if (Find(hwnd)) InvalidateRect(hwnd, nullptr);
  return was_visible;
}

// True only when the window and every ancestor are visible.
bool WindowSystem::IsWindowVisible(HWND hwnd) const {
  for (const Window* window = Find(hwnd); window; window = Find(window->parent))
    if (!window->visible) return false;
  return Find(hwnd) != nullptr;
}

bool WindowSystem::IsIconic(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window && window->minimized;
}

bool WindowSystem::IsZoomed(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window && window->maximized;
}

// Returns whether the window was disabled before the call, like Win32; re-enabling a disabled
// window returns true. Disabling also drops its mouse capture.
bool WindowSystem::EnableWindow(HWND hwnd, bool enable) {
  Window* window = Find(hwnd);
  if (!window) return false;
  const bool was_disabled = !window->enabled;
  if (window->enabled == enable) return was_disabled;
  window->enabled = enable;
  window->native->SetEnabled(enable);
  if (!enable && capture_ == hwnd) ReleaseCapture();
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled;
}

bool WindowSystem::IsWindowEnabled(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window && window->enabled;
}

bool WindowSystem::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                                UINT flags) {
  Window* window = Find(hwnd);
  if (!window) return false;
  const RECT old = window->rect;
  RECT rect = old;
  if (!(flags & SWP_NOMOVE)) {
    OffsetRect(&rect, x - rect.left, y - rect.top);
  }
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(0, cx);
    rect.bottom = rect.top + std::max(0, cy);
  }
  // Of the z-order values, only HWND_TOPMOST and HWND_NOTOPMOST are acted on; other insertAfter
  // handles leave the stacking as it is.
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      window->topmost = insertAfter == HWND_TOPMOST;
      window->native->SetTopmost(window->topmost);
    }
  }
  const bool moved = rect.left != old.left || rect.top != old.top;
  const bool resized = (rect.right - rect.left) != (old.right - old.left) ||
                       (rect.bottom - rect.top) != (old.bottom - old.top);
  window->rect = rect;
  if (moved || resized) {
    window->native->SetBounds(rect);
    if (window->parent) {
      InvalidateRect(window->parent, &old);
      InvalidateRect(window->parent, &rect);
    }
  }
  // A child's WM_MOVE reports its position in the parent's client coordinates, the way rect stores
  // it.
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (resized && Find(hwnd)) {
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
    InvalidateRect(hwnd, nullptr);
  }
  // Show and hide flags are applied after the move and size messages, whose handlers may have
  // destroyed the window.
  if ((flags & SWP_SHOWWINDOW) && Find(hwnd))
    ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if ((flags & SWP_HIDEWINDOW) && Find(hwnd)) ShowWindow(hwnd, SW_HIDE);
  return true;
}

// For a child, the stored rect is shifted by the parent's screen origin, which recurses up the
// chain: a child at 10,20 in a parent at screen 100,100 gives 110,120.
bool WindowSystem::GetWindowRect(HWND hwnd, RECT* rect) const {
  const Window* window = Find(hwnd);
  if (!window || !rect) return false;
  *rect = window->rect;
  if (window->parent) {
    POINT origin{0, 0};
    ClientToScreen(window->parent, &origin);
    OffsetRect(rect, origin.x, origin.y);
  }
  return true;
}

bool WindowSystem::GetClientRect(HWND hwnd, RECT* rect) const {
  const Window* window = Find(hwnd);
  if (!window || !rect) return false;
  *rect = Sized(window->rect);
  return true;
}

// The client origin is the window rect's top-left corner, since these windows have no frame.
bool WindowSystem::ClientToScreen(HWND hwnd, POINT* point) const {
  RECT rect;
  if (!point || !GetWindowRect(hwnd, &rect)) return false;
  point->x += rect.left;
  point->y += rect.top;
  return true;
}

bool WindowSystem::ScreenToClient(HWND hwnd, POINT* point) const {
  RECT rect;
  if (!point || !GetWindowRect(hwnd, &rect)) return false;
  point->x -= rect.left;
  point->y -= rect.top;
  return true;
}

HWND WindowSystem::GetParent(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window ? window->parent : nullptr;
}

HWND WindowSystem::GetOwner(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window ? window->owner : nullptr;
}

HWND WindowSystem::GetTopLevel(HWND hwnd) const {
  const Window* window = Find(hwnd);
  while (window && window->parent) window = Find(window->parent);
  return window ? window->handle : nullptr;
}

// Returns windows in creation order; a null hwnd selects the top-level windows. Every handle in
// order_ has a record, because both containers change together.
std::vector<HWND> WindowSystem::GetChildren(HWND hwnd) const {
  std::vector<HWND> children;
  for (HWND h : order_)
    if (Find(h)->parent == hwnd) children.push_back(h);
  return children;
}

std::vector<HWND> WindowSystem::GetTopLevelWindows() const { return GetChildren(nullptr); }

bool WindowSystem::SetWindowText(HWND hwnd, const std::wstring& text) {
  Window* window = Find(hwnd);
  if (!window) return false;
  window->title = text;
  window->native->SetTitle(text);
  return true;
}

std::wstring WindowSystem::GetWindowText(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window ? window->title : std::wstring();
}

std::wstring WindowSystem::GetClassName(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window ? window->className : std::wstring();
}

// Puts the state kept as flags back into the style bits, so callers see WS_VISIBLE, WS_DISABLED,
// WS_MINIMIZE, WS_MAXIMIZE and WS_EX_TOPMOST as on Win32.
LONG WindowSystem::GetWindowLong(HWND hwnd, int index) const {
  const Window* window = Find(hwnd);
  if (!window) return 0;
  if (index == GWL_STYLE) {
    DWORD style = window->style;
    if (window->visible) style |= WS_VISIBLE;
    if (!window->enabled) style |= WS_DISABLED;
    if (window->minimized) style |= WS_MINIMIZE;
    if (window->maximized) style |= WS_MAXIMIZE;
    return static_cast<LONG>(style);
  }
  if (index == GWL_EXSTYLE)
    return static_cast<LONG>(window->exStyle | (window->topmost ? WS_EX_TOPMOST : 0));
  return 0;
}

// Those state bits are stripped from the new value, so they cannot be changed this way. The old
// value returned includes them.
LONG WindowSystem::SetWindowLong(HWND hwnd, int index, LONG value) {
  Window* window = Find(hwnd);
  if (!window) return 0;
  const LONG old = GetWindowLong(hwnd, index);
  if (index == GWL_STYLE)
    window->style =
        static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  else if (index == GWL_EXSTYLE)
    window->exStyle = static_cast<DWORD>(value) & ~WS_EX_TOPMOST;
  return old;
}

bool WindowSystem::IsTopmost(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window && window->topmost;
}

// Activation always applies to the top-level window. The old window gets deactivation and focus
// loss first, the new one activation and focus.
bool WindowSystem::SetActiveWindow(HWND hwnd) {
  const HWND top = GetTopLevel(hwnd);
  Window* window = Find(top);
  if (!window || !window->enabled || !window->visible || window->destroying) return false;
  if (active_ == top) return true;
  const HWND old = active_;
  // active_ is updated before the old window hears about it, so its handlers already see the new
  // window as active.
  active_ = top;
  if (old && Find(old)) {
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
    SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(top), 0);
    if (active_ != top) return false;  // the old window's handlers moved activation
  }
  if (!Find(top)) return false;
  Find(top)->native->Activate();
  SendMessage(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  SendMessage(top, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return true;
}

void WindowSystem::DeactivateAll() {
  const HWND old = active_;
  if (!old) return;
  active_ = nullptr;
  SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  SendMessage(old, WM_KILLFOCUS, 0, 0);
}

// The given window is activated if it can be. Otherwise an active window that is no longer visible
// is cleared, leaving nothing active.
void WindowSystem::ActivateFallback(HWND next) {
  const Window* window = Find(next);
  if (window && window->visible && window->enabled)
    SetActiveWindow(next);
  else if (active_ && !IsWindowVisible(active_))
    DeactivateAll();
}

// Returns the previous capture window, which gets WM_CAPTURECHANGED naming the new one.
HWND WindowSystem::SetCapture(HWND hwnd) {
  Window* window = Find(hwnd);
  if (!window) return nullptr;
  const HWND old = capture_;
  if (old == hwnd) return old;
  capture_ = hwnd;
  if (old && Find(old)) {
    Find(old)->native->SetCapture(false);
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  if (Find(hwnd)) Find(hwnd)->native->SetCapture(true);
  return old;
}

bool WindowSystem::ReleaseCapture() {
  const HWND old = capture_;
  if (!old) return true;
  capture_ = nullptr;
  if (Find(old)) {
    Find(old)->native->SetCapture(false);
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

// glib callback for every window timer. It stops its own source once the window is gone; otherwise
// it keeps repeating.
int WindowSystem::OnTimer(void* data) {
  const auto* timer = static_cast<TimerData*>(data);
  WindowSystem& system = Get();
  if (!system.Find(timer->hwnd)) return G_SOURCE_REMOVE;
  system.SendMessage(timer->hwnd, WM_TIMER, timer->id, 0);
  return G_SOURCE_CONTINUE;
}

// Setting an existing id restarts it. A 0 interval is raised to 1 ms, and an id of 0 is reported
// as 1.
UINT_PTR WindowSystem::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse) {
  Window* window = Find(hwnd);
  if (!window) return 0;
  KillTimer(hwnd, id);
  auto* data = new TimerData{hwnd, id};
  const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max<UINT>(elapse, 1),
                                          &WindowSystem::OnTimer, data, &FreeTimerData);
  window->timers[id] = source;
  return id ? id : 1;
}

bool WindowSystem::KillTimer(HWND hwnd, UINT_PTR id) {
  Window* window = Find(hwnd);
  if (!window) return false;
  auto found = window->timers.find(id);
  if (found == window->timers.end()) return false;
  g_source_remove(found->second);
  window->timers.erase(found);
  return true;
}

bool WindowSystem::InvalidateRect(HWND hwnd, const RECT* rect) {
  Window* window = Find(hwnd);
  if (!window) return false;
  window->native->Invalidate(rect ? *rect : Sized(window->rect));
  return true;
}

bool WindowSystem::ValidateRect(HWND hwnd, const RECT* rect) {
  Window* window = Find(hwnd);
  if (!window) return false;
  window->native->Validate(rect ? *rect : Sized(window->rect));
  return true;
}

bool WindowSystem::UpdateWindow(HWND hwnd) {
  Window* window = Find(hwnd);
  if (!window) return false;
  window->native->Update();
  return true;
}

// The context is exposed through BeginPaint only during this WM_PAINT; a nested call for the same
// window returns at once. Any video frame is drawn afterwards, over the window's own painting.
void WindowSystem::PaintWindow(HWND hwnd, Orvo::GraphicsContext& context, const RECT& dirty) {
  Window* window = Find(hwnd);
  if (!window || window->paintContext) return;
  window->paintContext = &context;
  window->paintRect = dirty;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  if ((window = Find(hwnd))) {
    window->paintContext = nullptr;
    PaintVideoFrame(hwnd, context, Sized(window->rect));
  }
}

// Callable from any thread. Repeating the current frame does nothing. While one invalidation is
// pending, new frames only replace the stored frame, so a fast producer queues at most one task
// per window.
bool WindowSystem::PresentVideoFrame(HWND hwnd, std::shared_ptr<const Orvo::Image> frame) {
  std::shared_ptr<base::SingleThreadTaskRunner> runner;
  {
    // Both locks: a window destroyed meanwhile leaves no frame behind.
    std::lock_guard<std::mutex> live(live_lock_);
    if (!live_.count(hwnd) || !ui_runner_) return false;
    runner = ui_runner_;
    std::lock_guard<std::mutex> lock(video_lock_);
    VideoFrame& video = video_[hwnd];
    if (video.frame == frame) return false;
    video.frame = std::move(frame);
    if (video.paintPosted) return true;
    video.paintPosted = true;
  }
  return runner->PostTask(FROM_HERE,
                          base::Closure([hwnd] { WindowSystem::Get().InvalidateVideo(hwnd); }));
}

// Runs on the UI loop. It clears the pending flag so the next frame posts again, and records the
// client size that GetVideoFrameSize reports.
void WindowSystem::InvalidateVideo(HWND hwnd) {
  const Window* window = Find(hwnd);
  const RECT client = window ? Sized(window->rect) : RECT{};
  {
    std::lock_guard<std::mutex> lock(video_lock_);
    const auto video = video_.find(hwnd);
    if (video == video_.end()) return;
    video->second.paintPosted = false;
    if (!window) return;
    video->second.clientWidth = client.right;
    video->second.clientHeight = client.bottom;
  }
  window->native->Invalidate(client);
}

// Fails until a size has been recorded by an invalidation or a paint, or while the client width is
// 0.
bool WindowSystem::GetVideoFrameSize(HWND hwnd, int* width, int* height) const {
  std::lock_guard<std::mutex> lock(video_lock_);
  const auto video = video_.find(hwnd);
  if (video == video_.end() || video->second.clientWidth <= 0) return false;
  *width = video->second.clientWidth;
  *height = video->second.clientHeight;
  return true;
}

// Stretches the latest frame over the whole client area; an empty area or no frame draws nothing.
void WindowSystem::PaintVideoFrame(HWND hwnd, Orvo::GraphicsContext& context, const RECT& client) {
  std::shared_ptr<const Orvo::Image> frame;
  {
    std::lock_guard<std::mutex> lock(video_lock_);
    const auto video = video_.find(hwnd);
    if (video == video_.end()) return;
    video->second.clientWidth = client.right;
    video->second.clientHeight = client.bottom;
    frame = video->second.frame;
  }
  if (!frame || IsRectEmpty(client)) return;
  context.drawImage(*frame, Orvo::SkRect::MakeWH(static_cast<float>(client.right),
                                                 static_cast<float>(client.bottom)));
}

// Outside PaintWindow the HDC is null and the paint rect is the whole client area.
HDC WindowSystem::BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* window = Find(hwnd);
  if (!window || !paint) return nullptr;
  paint->hdc = window->paintContext;
  paint->rcPaint = window->paintContext ? window->paintRect : Sized(window->rect);
  paint->fErase = FALSE;
  return paint->hdc;
}

// Paints a window and its visible children into a new image of at least 1 by 1. Each child is
// translated and clipped to its rect, and later-created children draw over earlier ones.
std::shared_ptr<Orvo::Image> WindowSystem::RenderWindow(HWND hwnd) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return nullptr;
  auto image =
      Orvo::Image::Create(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
  if (!image) return nullptr;
  Orvo::GraphicsContext context(*image);
  std::function<void(HWND)> paint = [&](HWND target) {
    RECT area;
    GetClientRect(target, &area);
    PaintWindow(target, context, area);
    for (HWND child : GetChildren(target)) {
      const Window* window = Find(child);
      if (!window || !window->visible) continue;
      context.save();
      context.translate(static_cast<float>(window->rect.left),
                        static_cast<float>(window->rect.top));
      context.clipRect(
          Orvo::SkRect::MakeWH(static_cast<float>(window->rect.right - window->rect.left),
                               static_cast<float>(window->rect.bottom - window->rect.top)));
      paint(child);
      context.restore();
    }
  };
  paint(hwnd);
  return image;
}

void WindowSystem::SetCursor(HWND hwnd, HCURSOR cursor) {
  Window* window = Find(hwnd);
  if (window) window->native->SetCursor(cursor);
}

void WindowSystem::SetToolTip(HWND hwnd, const std::wstring& text) {
  Window* window = Find(hwnd);
  if (window) window->native->SetToolTip(text);
}

void WindowSystem::SetIcon(HWND hwnd, HICON icon) {
  Window* window = Find(hwnd);
  if (window) window->native->SetIcon(icon);
}

// Always moves the top-level window, so a drag may start from any child.
void WindowSystem::BeginMoveDrag(HWND hwnd, POINT screen) {
  Window* window = Find(GetTopLevel(hwnd));
  if (window) window->native->BeginMoveDrag(screen);
}

// A window holds at most one drop target; a second registration fails without taking a reference.
HRESULT WindowSystem::RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  Window* window = Find(hwnd);
  if (!window || !target) return E_INVALIDARG;
  if (window->dropTarget) return E_FAIL;
  target->AddRef();
  window->dropTarget = target;
  return S_OK;
}

HRESULT WindowSystem::RevokeDragDrop(HWND hwnd) {
  Window* window = Find(hwnd);
  if (!window || !window->dropTarget) return E_INVALIDARG;
  IDropTarget* target = window->dropTarget;
  window->dropTarget = nullptr;
  target->Release();
  return S_OK;
}

IDropTarget* WindowSystem::GetDropTarget(HWND hwnd) const {
  const Window* window = Find(hwnd);
  return window ? window->dropTarget : nullptr;
}

// Backend report of a move or resize done natively. Only the record and messages are updated;
// SetBounds is not called back.
void WindowSystem::NotifyBoundsChanged(HWND hwnd, const RECT& bounds) {
  Window* window = Find(hwnd);
  if (!window) return;
  const RECT old = window->rect;
  window->rect = bounds;
  if (bounds.left != old.left || bounds.top != old.top)
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(bounds.left, bounds.top));
  if ((bounds.right - bounds.left) != (old.right - old.left) ||
      (bounds.bottom - bounds.top) != (old.bottom - old.top))
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(bounds.right - bounds.left, bounds.bottom - bounds.top));
}

// An activation report for a minimised window is ignored, and a deactivation counts only when it
// concerns the window that is active here.
void WindowSystem::NotifyActivated(HWND hwnd, bool active) {
  if (active) {
    // A focus report from before the window was minimised is stale: acting on
    // it would raise the window again.
    const Window* top = Find(GetTopLevel(hwnd));
    if (top && top->minimized) return;
    SetActiveWindow(hwnd);
  } else if (active_ == GetTopLevel(hwnd)) {
    DeactivateAll();
  }
}

// Reports that match the current state are ignored, so each change sends one WM_SIZE.
void WindowSystem::NotifyMinimized(HWND hwnd, bool minimized) {
  Window* window = Find(hwnd);
  if (!window || window->minimized == minimized) return;
  window->minimized = minimized;
  if (minimized) {
    SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    if (active_ == hwnd) DeactivateAll();
    return;
  }
  const RECT client = Sized(window->rect);
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if (Find(hwnd)) InvalidateRect(hwnd, nullptr);
}

void WindowSystem::NotifyCloseRequested(HWND hwnd) {
  // Routed as SC_CLOSE so the procedure can intercept it before DefWindowProc turns it into
  // WM_CLOSE.
  SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace DuiLib
