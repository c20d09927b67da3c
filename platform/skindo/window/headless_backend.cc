/*
 * Implements the headless backend, where each HeadlessWindow enters itself in the backend's
 * windows_ map, removes that entry and its tray icons when destroyed, and repaints its dirty area
 * into an offscreen Orvo image through WindowSystem::PaintWindow. File dialogs, menus and tray
 * calls are answered from queues a driver fills, and what was asked is recorded for reading back.
 * Input queued from any thread is kept under a mutex and handed to the UI loop by one idle source
 * of the GLib main context per batch, which dispatches it in order through WindowSystem.
 * g_headless points at the most recently constructed backend still alive, and is what Current and
 * the idle callback read.
 */
#include "platform/skindo/window/headless_backend.h"

#include <glib.h>

#include <algorithm>

#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/time.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/window_system.h"

namespace DuiLib {

namespace {

HeadlessBackend* g_headless = nullptr;

// Runs during static initialization, so the backend is registered under "headless" before main
// starts.
[[maybe_unused]] const bool g_headless_registered = [] {
  RegisterWindowBackend("headless", 0, nullptr, [] { return std::make_unique<HeadlessBackend>(); });
  return true;
}();

}  // namespace

// One headless window: its surface is repainted on the UI loop after
// invalidation, or at once by Update().
class HeadlessWindow : public INativeWindow {
 public:
  HeadlessWindow(HeadlessBackend* backend, const NativeWindowParams& params)
      : backend_(backend),
        hwnd_(params.hwnd),
        bounds_(params.bounds),
        alive_(std::make_shared<bool>(true)) {
    backend_->windows_[hwnd_] = this;
  }
  // Flipping the flag and then releasing alive_ with the window makes any paint task it posted
  // return without touching the freed object.
  ~HeadlessWindow() override {
    *alive_ = false;
    backend_->windows_.erase(hwnd_);
    // erase returns the following iterator, so icons of this window are removed while walking the
    // map.
    for (auto it = backend_->tray_icons_.begin(); it != backend_->tray_icons_.end();)
      it = it->first.first == hwnd_ ? backend_->tray_icons_.erase(it) : std::next(it);
  }

  void Show(int command) override {
    // Every command except SW_HIDE shows the window, and showing marks the whole client area for
    // painting.
    visible_ = command != SW_HIDE;
    if (visible_) Invalidate(ClientRect());
  }
  void SetBounds(const RECT& bounds) override {
    bounds_ = bounds;
    // The whole new client area is dirty; Update makes a new surface when the size changed.
    Invalidate(ClientRect());
  }
  void SetTitle(const std::wstring&) override {}
  void Invalidate(const RECT& rect) override {
    RECT clipped;
    // The rect is cut to the client area: with a 300 x 200 client, {250,150,400,300} adds
    // {250,150,300,200}, and a rect fully outside adds nothing.
    if (!IntersectRect(&clipped, rect, ClientRect())) return;
    UnionRect(&dirty_, dirty_, clipped);
    // Area invalidated while hidden still accumulates and is painted after Show; at most one paint
    // task is posted until it runs.
    if (!visible_ || scheduled_) return;
    base::MessageLoop* loop = base::MessageLoop::current();
    // Without a message loop on this thread nothing is posted and the area stays dirty until
    // Update is called.
    if (!loop) return;
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop->task_runner()->PostTask(FROM_HERE, base::Closure([this, alive] {
                                    if (alive.expired()) return;
                                    scheduled_ = false;
                                    Update();
                                  }));
  }
  void Validate(const RECT& rect) override {
    RECT covered;
    // Only a Validate during a paint can clear, and only when it covers the whole dirty area:
    // painting {0,0,100,100} with dirty_ {10,10,20,20} and Validate({0,0,100,100}) clears it;
    // outside a paint painting_ is empty and nothing is cleared.
    if (IntersectRect(&covered, rect, painting_) && RectContains(covered, dirty_)) dirty_ = RECT{};
  }
  void Update() override {
    if (!visible_ || IsRectEmpty(dirty_)) return;
    const RECT client = ClientRect();
    if (IsRectEmpty(client)) return;
    // A new surface starts blank, so the whole client is repainted whatever was dirty.
    if (!surface_ || surface_->width() != client.right || surface_->height() != client.bottom) {
      surface_ = Orvo::Image::Create(client.right, client.bottom);
      dirty_ = client;
    }
    const RECT dirty = dirty_;
    // Cleared before painting so that invalidations made during the paint stay dirty for a later
    // Update.
    dirty_ = RECT{};
    Orvo::GraphicsContext context(*surface_);
    const Orvo::SkRect area =
        Orvo::SkRect::MakeLTRB(static_cast<float>(dirty.left), static_cast<float>(dirty.top),
                               static_cast<float>(dirty.right), static_cast<float>(dirty.bottom));
    context.clipRect(area);
    // Clears only the clipped dirty area, to fully transparent, before the window paints over it.
    context.clear(0);
    // Set for the paint's duration so Validate calls made from PaintWindow can be checked against
    // it.
    painting_ = dirty;
    WindowSystem::Get().PaintWindow(hwnd_, context, dirty);
    painting_ = RECT{};
  }
  void Activate() override {}
  void SetEnabled(bool) override {}
  void SetTopmost(bool) override {}
  void SetCursor(HCURSOR cursor) override { cursor_ = cursor; }
  void SetIcon(HICON) override {}
  void SetToolTip(const std::wstring& text) override { tooltip_ = text; }
  void SetCapture(bool) override {}
  // Nothing moves; the request is only recorded for move_drags().
  void BeginMoveDrag(POINT screen) override { backend_->move_drags_.emplace_back(hwnd_, screen); }

  std::shared_ptr<Orvo::Image> surface() const { return surface_; }
  HCURSOR cursor() const { return cursor_; }
  const std::wstring& tooltip() const { return tooltip_; }

 private:
  // Always at the origin: bounds {100,50,400,250} give {0,0,300,200}.
  RECT ClientRect() const {
    return RECT{0, 0, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top};
  }

  HeadlessBackend* backend_;
  HWND hwnd_;
  RECT bounds_;
  RECT dirty_;
  // The area the paint in progress covers; empty between paints.
  RECT painting_{};
  bool visible_ = false;
  bool scheduled_ = false;
  HCURSOR cursor_ = nullptr;
  std::wstring tooltip_;
  std::shared_ptr<Orvo::Image> surface_;
  std::shared_ptr<bool> alive_;
};

HeadlessBackend::HeadlessBackend() { g_headless = this; }

HeadlessBackend::~HeadlessBackend() {
  if (g_headless == this) g_headless = nullptr;
}

// g_headless is read only after GetWindowBackend has run, so a headless backend made by that call
// is returned.
HeadlessBackend* HeadlessBackend::Current() {
  GetWindowBackend();
  return g_headless;
}

std::unique_ptr<INativeWindow> HeadlessBackend::CreateNativeWindow(
    const NativeWindowParams& params) {
  return std::make_unique<HeadlessWindow>(this, params);
}

uint32_t HeadlessBackend::GetInputTime() {
  // Milliseconds since the TimeTicks origin cut to 32 bits, so the value wraps after 2^32 ms,
  // about 49.7 days.
  return static_cast<uint32_t>((base::TimeTicks::Now() - base::TimeTicks()).InMilliseconds());
}

bool HeadlessBackend::RunFileDialog(const FileDialogRequest& request,
                                    std::vector<std::wstring>* paths) {
  // Recorded before any answer is looked for, so cancelled dialogs are seen as well.
  last_file_dialog_ = request;
  if (hold_file_dialogs_) {
    base::RunLoop loop;
    bool answered = false;
    // The lambda refers to locals of this call; it is cleared right after the loop so no later
    // CloseFileDialog reaches them.
    close_file_dialog_ = [&loop, &answered] {
      answered = true;
      loop.Quit();
    };
    loop.Run();
    close_file_dialog_ = nullptr;
    // The loop ended by a quit from elsewhere: the next queued answer is still spent, keeping
    // later dialogs in step with the queue.
    if (!answered) {
      if (!file_answers_.empty()) file_answers_.pop_front();
      LOG(INFO) << "headless file dialog closed by the quit: cancelled";
      return false;
    }
  }
  if (file_answers_.empty()) {
    LOG(WARNING) << "headless file dialog without an answer: cancelled";
    return false;
  }
  auto answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  // A queued nullopt cancels this dialog.
  if (!answer) return false;
  *paths = std::move(*answer);
  // A single-select dialog keeps only the first of several queued paths, and an empty list answers
  // as a cancel.
  if (!request.multiSelect && paths->size() > 1) paths->resize(1);
  return !paths->empty();
}

UINT HeadlessBackend::RunPopupMenu(HWND, const std::vector<MenuItem>& items, POINT) {
  last_menu_ = items;
  // No queued answer dismisses the menu with command 0.
  if (menu_answers_.empty()) return 0;
  const UINT command = menu_answers_.front();
  menu_answers_.pop_front();
  return command;
}

bool HeadlessBackend::UpdateTrayIcon(DWORD action, const TrayIconState& state) {
  const auto key = std::make_pair(state.owner, state.id);
  switch (action) {
    case NIM_ADD:
      // Adding an owner and id pair that already exists fails and leaves the icon as it was.
      if (tray_icons_.count(key)) return false;
      tray_icons_[key] = state;
      return true;
    case NIM_MODIFY: {
      auto found = tray_icons_.find(key);
      if (found == tray_icons_.end()) return false;
      // Callback message, icon and tip change only when given, while the balloon's title and text
      // are always replaced, so empty ones clear it; the menu is never touched here.
      if (state.callbackMessage) found->second.callbackMessage = state.callbackMessage;
      if (state.icon) found->second.icon = state.icon;
      if (!state.tip.empty()) found->second.tip = state.tip;
      found->second.balloonTitle = state.balloonTitle;
      found->second.balloonText = state.balloonText;
      return true;
    }
    case NIM_DELETE:
      // True only when an icon was removed.
      return tray_icons_.erase(key) > 0;
    default:
      return false;
  }
}

bool HeadlessBackend::SetTrayIconMenu(HWND owner, UINT id, const std::vector<MenuItem>& menu) {
  auto found = tray_icons_.find(std::make_pair(owner, id));
  if (found == tray_icons_.end()) return false;
  found->second.menu = menu;
  return true;
}

bool HeadlessBackend::IsTrayIconShown(HWND owner) const {
  // No tray means no icon shows, whatever is registered.
  if (!tray_present_) return false;
  return std::any_of(tray_icons_.begin(), tray_icons_.end(),
                     [owner](const auto& icon) { return icon.first.first == owner; });
}

void HeadlessBackend::SetTrayPresent(bool present) {
  // Only a real change posts, once per registered icon: wParam the icon's id, lParam 1 when shown
  // now and 0 when hidden.
  if (tray_present_ == present) return;
  tray_present_ = present;
  for (const auto& [key, state] : tray_icons_)
    WindowSystem::Get().PostMessage(key.first, WM_TRAYICONSHOWN, key.second, present ? 1 : 0);
}

void HeadlessBackend::QueueFileDialogAnswer(std::optional<std::vector<std::wstring>> paths) {
  file_answers_.push_back(std::move(paths));
}

void HeadlessBackend::CloseFileDialog() {
  if (close_file_dialog_) close_file_dialog_();
}

void HeadlessBackend::QueueMenuAnswer(UINT command) { menu_answers_.push_back(command); }

void HeadlessBackend::QueueKeyPress(HWND hwnd, WPARAM key) {
  const uint32_t now = GetInputTime();
  // lParam 1 is a repeat count of one; down and up carry the same time stamp.
  Queue({{hwnd, WM_KEYDOWN, key, 1, now}, {hwnd, WM_KEYUP, key, 1, now}});
}

void HeadlessBackend::QueueClick(HWND hwnd, POINT client) {
  const uint32_t now = GetInputTime();
  // x goes in the low word and y in the high one: (10, 20) packs to 0x0014000A.
  const LPARAM at = MAKELPARAM(client.x, client.y);
  // The move comes first so the pointer is over the point before the button goes down.
  Queue({{hwnd, WM_MOUSEMOVE, 0, at, now},
         {hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at, now},
         {hwnd, WM_LBUTTONUP, 0, at, now}});
}

void HeadlessBackend::QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue({{hwnd, message, wParam, lParam, GetInputTime()}});
}

bool HeadlessBackend::input_queued() {
  std::lock_guard<std::mutex> lock(input_lock_);
  return !input_.empty();
}

void HeadlessBackend::Queue(std::initializer_list<QueuedInput> input) {
  std::lock_guard<std::mutex> lock(input_lock_);
  // The whole batch goes in under the lock, so messages of one press or click stay together and in
  // order.
  input_.insert(input_.end(), input);
  // While an idle source is pending, new input joins the queue it will dispatch instead of posting
  // another.
  if (input_posted_) return;
  input_posted_ = true;
  // A source of the main context, as a desktop's events are.
  g_idle_add_full(G_PRIORITY_DEFAULT, &HeadlessBackend::DispatchQueuedInput, nullptr, nullptr);
}

int HeadlessBackend::DispatchQueuedInput(void*) {
  // Does nothing when no headless backend exists; G_SOURCE_REMOVE makes each posted source run
  // once.
  if (g_headless) g_headless->DispatchQueuedInput();
  return G_SOURCE_REMOVE;
}

void HeadlessBackend::DispatchQueuedInput() {
  std::deque<QueuedInput> input;
  {
    std::lock_guard<std::mutex> lock(input_lock_);
    // Taking the whole queue lets dispatch run without the lock, and input queued meanwhile starts
    // a new batch with its own idle source.
    input.swap(input_);
    input_posted_ = false;
  }
  using Edge = WindowSystem::InputEdge;
  WindowSystem& system = WindowSystem::Get();
  for (const QueuedInput& item : input) {
    const bool key = item.message == WM_KEYDOWN || item.message == WM_KEYUP;
    // Keys use their key code as source; the left button uses one fixed value kept apart from the
    // key codes.
    const uint32_t source = key ? static_cast<uint32_t>(item.wParam) : 0x10000u | MK_LBUTTON;
    // Key-down and left-button-down are presses, a mouse move counts once, and key-up and
    // button-up are releases.
    const Edge edge = item.message == WM_KEYDOWN || item.message == WM_LBUTTONDOWN ? Edge::kPress
                      : item.message == WM_MOUSEMOVE                               ? Edge::kOnce
                                                                                   : Edge::kRelease;
    // Mouse moves are never dropped; the other messages go through WindowSystem's DropsInput
    // check.
    if (item.message != WM_MOUSEMOVE && system.DropsInput(edge, source, item.time)) continue;
    // A key-down goes to DispatchKeyPress instead of DispatchInput.
    if (item.message == WM_KEYDOWN) {
      system.DispatchKeyPress(item.hwnd, item.wParam, item.lParam);
      continue;
    }
    if (item.message == WM_MOUSEMOVE) {
      POINT screen{GET_X_LPARAM(item.lParam), GET_Y_LPARAM(item.lParam)};
      // The backend's pointer follows the move, in screen coordinates, when the window can convert
      // the client point.
      if (system.ClientToScreen(item.hwnd, &screen)) SetCursorPos(screen);
    }
    system.DispatchInput(item.hwnd, item.message, item.wParam, item.lParam);
  }
}

std::shared_ptr<Orvo::Image> HeadlessBackend::GetSurface(HWND hwnd) const {
  auto found = windows_.find(hwnd);
  // An unknown window gives null, as do the tool-tip and cursor getters with their empty values.
  return found == windows_.end() ? nullptr : found->second->surface();
}

std::wstring HeadlessBackend::GetWindowToolTip(HWND hwnd) const {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? std::wstring() : found->second->tooltip();
}

HCURSOR HeadlessBackend::GetWindowCursor(HWND hwnd) const {
  auto found = windows_.find(hwnd);
  return found == windows_.end() ? nullptr : found->second->cursor();
}

}  // namespace DuiLib
