#include "platform/skindo/window/headless_backend.h"

#include <algorithm>

#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/window_system.h"

namespace DuiLib {

namespace {

HeadlessBackend* g_current = nullptr;

[[maybe_unused]] const bool g_registered = [] {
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
  ~HeadlessWindow() override {
    *alive_ = false;
    backend_->windows_.erase(hwnd_);
    for (auto it = backend_->tray_icons_.begin(); it != backend_->tray_icons_.end();)
      it = it->first.first == hwnd_ ? backend_->tray_icons_.erase(it) : std::next(it);
  }

  void Show(int command) override {
    visible_ = command != SW_HIDE;
    if (visible_) Invalidate(ClientRect());
  }
  void SetBounds(const RECT& bounds) override {
    bounds_ = bounds;
    Invalidate(ClientRect());
  }
  void SetTitle(const std::wstring&) override {}
  void Invalidate(const RECT& rect) override {
    RECT clipped;
    if (!IntersectRect(&clipped, rect, ClientRect())) return;
    UnionRect(&dirty_, dirty_, clipped);
    if (!visible_ || scheduled_) return;
    base::MessageLoop* loop = base::MessageLoop::current();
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
    if (IntersectRect(&covered, rect, painting_) && RectContains(covered, dirty_)) dirty_ = RECT{};
  }
  void Update() override {
    if (!visible_ || IsRectEmpty(dirty_)) return;
    const RECT client = ClientRect();
    if (IsRectEmpty(client)) return;
    if (!surface_ || surface_->width() != client.right || surface_->height() != client.bottom) {
      surface_ = Orvo::Image::Create(client.right, client.bottom);
      dirty_ = client;
    }
    const RECT dirty = dirty_;
    dirty_ = RECT{};
    Orvo::GraphicsContext context(*surface_);
    const Orvo::SkRect area =
        Orvo::SkRect::MakeLTRB(static_cast<float>(dirty.left), static_cast<float>(dirty.top),
                               static_cast<float>(dirty.right), static_cast<float>(dirty.bottom));
    context.clipRect(area);
    context.clear(0);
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
  void BeginMoveDrag(POINT screen) override { backend_->move_drags_.emplace_back(hwnd_, screen); }

  std::shared_ptr<Orvo::Image> surface() const { return surface_; }
  HCURSOR cursor() const { return cursor_; }
  const std::wstring& tooltip() const { return tooltip_; }

 private:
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

HeadlessBackend::HeadlessBackend() { g_current = this; }

HeadlessBackend::~HeadlessBackend() {
  if (g_current == this) g_current = nullptr;
}

HeadlessBackend* HeadlessBackend::Current() {
  GetWindowBackend();
  return g_current;
}

std::unique_ptr<INativeWindow> HeadlessBackend::CreateNativeWindow(
    const NativeWindowParams& params) {
  return std::make_unique<HeadlessWindow>(this, params);
}

bool HeadlessBackend::RunFileDialog(const FileDialogRequest& request,
                                    std::vector<std::wstring>* paths) {
  last_file_dialog_ = request;
  if (file_answers_.empty()) {
    LOG(WARNING) << "headless file dialog without an answer: cancelled";
    return false;
  }
  auto answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  if (!answer) return false;
  *paths = std::move(*answer);
  if (!request.multiSelect && paths->size() > 1) paths->resize(1);
  return !paths->empty();
}

UINT HeadlessBackend::RunPopupMenu(HWND, const std::vector<MenuItem>& items, POINT) {
  last_menu_ = items;
  if (menu_answers_.empty()) return 0;
  const UINT command = menu_answers_.front();
  menu_answers_.pop_front();
  return command;
}

bool HeadlessBackend::UpdateTrayIcon(DWORD action, const TrayIconState& state) {
  const auto key = std::make_pair(state.owner, state.id);
  switch (action) {
    case NIM_ADD:
      if (tray_icons_.count(key)) return false;
      tray_icons_[key] = state;
      return true;
    case NIM_MODIFY: {
      auto found = tray_icons_.find(key);
      if (found == tray_icons_.end()) return false;
      if (state.callbackMessage) found->second.callbackMessage = state.callbackMessage;
      if (state.icon) found->second.icon = state.icon;
      if (!state.tip.empty()) found->second.tip = state.tip;
      found->second.balloonTitle = state.balloonTitle;
      found->second.balloonText = state.balloonText;
      return true;
    }
    case NIM_DELETE:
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
  if (!tray_present_) return false;
  return std::any_of(tray_icons_.begin(), tray_icons_.end(),
                     [owner](const auto& icon) { return icon.first.first == owner; });
}

void HeadlessBackend::SetTrayPresent(bool present) {
  if (tray_present_ == present) return;
  tray_present_ = present;
  for (const auto& [key, state] : tray_icons_)
    WindowSystem::Get().PostMessage(key.first, WM_TRAYICONSHOWN, key.second, present ? 1 : 0);
}

void HeadlessBackend::QueueFileDialogAnswer(std::optional<std::vector<std::wstring>> paths) {
  file_answers_.push_back(std::move(paths));
}

void HeadlessBackend::QueueMenuAnswer(UINT command) { menu_answers_.push_back(command); }

std::shared_ptr<Orvo::Image> HeadlessBackend::GetSurface(HWND hwnd) const {
  auto found = windows_.find(hwnd);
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
