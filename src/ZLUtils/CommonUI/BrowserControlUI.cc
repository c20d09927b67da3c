/*
 * Puts a browser view inside a skin control. On its first navigateUrl the control creates a host
 * window and keeps a plain pointer to it, then passes every later navigation, layout and
 * visibility change to that window. Control and window each forget the other when either goes
 * first: the destructor detaches and destroys the window, and OnWindowGone clears window_. The
 * window is visible only when both the showBrowser flag and the control's own visibility hold.
 */
#include "ZLUtils/CommonUI/BrowserControlUI.h"

#include <cwchar>
#include <string>

#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "ZLUtils/CommonUI/BrowserLibraryLoader.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

namespace {

constexpr UINT kTabStop = 1;

// A rectangle with no width or no height, such as {0,0,0,10}, counts as empty, and so does an
// inverted one.
bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// The version string handed to the browser library when it first loads; it is empty when no shared
// fixed info is published.
std::string ProgramVersion() {
  auto* fixed = GetSharedObject<ZLFixedInfo>("ZLFixedInfo");
  return fixed ? fixed->version : std::string();
}

}  // namespace

BrowserControlUI::BrowserControlUI() = default;

BrowserControlUI::~BrowserControlUI() {
  if (!window_) return;
  // window_ is cleared and the window detached before DestroyWindow, so the window's final message
  // finds no control to call back into.
  BrowserControlWnd* window = window_;
  window_ = nullptr;
  window->DetachControl();
  if (::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
}

const wchar_t* BrowserControlUI::GetClass() const { return L"BrowserControl"; }

void* BrowserControlUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"BrowserControl") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT BrowserControlUI::GetControlFlags() const { return kTabStop; }

void BrowserControlUI::navigateUrl(const wchar_t* url, const char* script) {
  const std::string target = base::WideToUTF8(url ? url : L"");
  const std::string start = script ? script : "";
  if (window_) {
    window_->Navigate(target, start);
    return;
  }
  // Without a paint manager or its window there is no parent for the host window, so nothing
  // happens and no failure is reported.
  if (!m_pManager || !m_pManager->GetPaintWindow()) return;
  // Loads the library only on first use. A failed load still leaves a loader whose creator is
  // null, and CreateBrowser then reports the failure.
  BrowserLibraryLoader::Get(ProgramVersion());
  RECT rect = GetPos();
  // Before the first layout the control may have no area. The window then starts at 10 by 10
  // pixels, and SetPos moves it once the control is laid out.
  if (IsEmpty(rect)) rect = RECT{0, 0, 10, 10};
  auto window = std::make_unique<BrowserControlWnd>(this);
  // If creation fails, the unique_ptr deletes the window and window_ stays null, so the next
  // navigateUrl tries again from the start.
  if (!window->Create(m_pManager->GetPaintWindow(), L"Browser",
                      WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect))
    return;
  window_ = window.release();  // deletes itself after its handle is gone
  window_->CreateBrowser(rect, target, start);
}

void BrowserControlUI::showBrowser(bool show) {
  show_ = show;
  UpdateWindowVisibility();
}

bool BrowserControlUI::hasView() const { return window_ && window_->browser(); }

void BrowserControlUI::UpdateWindowVisibility() {
  // The window is shown only when showBrowser(true) is in force and IsVisible also holds;
  // otherwise it is hidden.
  if (!window_ || !window_->GetHWND()) return;
  ::ShowWindow(window_->GetHWND(), show_ && IsVisible() ? SW_SHOW : SW_HIDE);
}

void BrowserControlUI::SetFixedWHXY(int cx, int cy, int x, int y) {
  CLabelUI::SetFixedWHXY(cx, cy, x, y);
  // The view is moved here only once the browser exists. SetPos below moves the window whenever it
  // exists and the new position is not empty.
  if (window_ && window_->browser()) window_->Place(RECT{x, y, x + cx, y + cy});
}

void BrowserControlUI::SetPos(RECT rect, bool needInvalidate) {
  CLabelUI::SetPos(rect, needInvalidate);
  if (window_ && !IsEmpty(GetPos())) window_->Place(GetPos());
}

void BrowserControlUI::SetVisible(bool visible) {
  CLabelUI::SetVisible(visible);
  UpdateWindowVisibility();
}

void BrowserControlUI::SetInternVisible(bool visible) {
  CLabelUI::SetInternVisible(visible);
  UpdateWindowVisibility();
}

void BrowserControlUI::OnWindowGone(BrowserControlWnd* window) {
  if (window_ == window) window_ = nullptr;
}
