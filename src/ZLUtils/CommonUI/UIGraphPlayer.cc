/*
 * A label that owns a child window for video. DoInit creates a WndGraphPlayer on the paint window
 * and registers it for session notifications. The OnSize delegate keeps that window over the
 * control's rectangle, and firePlayerEvent turns the window's events into notifications from this
 * control. Either side can clear window_: the destructor detaches and destroys the window, and
 * OnWindowGone drops it when the window goes first.
 */
#include "ZLUtils/CommonUI/UIGraphPlayer.h"

#include <cwchar>
#include <memory>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/WndGraphPlayer.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"

UIGraphPlayer::UIGraphPlayer() { OnSize += MakeDelegate(this, &UIGraphPlayer::_sizeChange); }

UIGraphPlayer::~UIGraphPlayer() {
  if (!window_) return;
  // window_ is nulled and the window detached before DestroyWindow, so messages during destruction
  // cannot reach this control.
  WndGraphPlayer* window = window_;
  window_ = nullptr;
  window->DetachControl();
  // The window deletes itself once its handle is gone.
  if (::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
}

const wchar_t* UIGraphPlayer::GetClass() const { return L"UIGraphPlayer"; }

void* UIGraphPlayer::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Player") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void UIGraphPlayer::DoInit() {
  CLabelUI::DoInit();
  // Creates the window only once, and only when there is a paint window to be its parent.
  if (window_ || !m_pManager || !m_pManager->GetPaintWindow()) return;
  RECT rect{0, 0, GetFixedWidth(), GetFixedHeight()};
  // A zero or negative fixed size would give an empty window; 10 x 10 is used until the first size
  // change.
  if (rect.right <= 0 || rect.bottom <= 0) rect = RECT{0, 0, 10, 10};
  auto window = std::make_unique<WndGraphPlayer>(this);
  // If creation fails, the unique_ptr deletes the window and window_ stays null.
  if (!window->Create(m_pManager->GetPaintWindow(), L"Player",
                      WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect))
    return;
  window_ = window.release();
  // Without a session bus the player works all the same.
  registerSessionNotification(window_->GetHWND(), 0);
}

void UIGraphPlayer::DoEvent(DuiLib::TEventUI& event) {
  switch (event.Type) {
    case DuiLib::UIEVENT_WINDOWSIZE:
      if (window_ && m_pManager) m_pManager->SetFocusNeeded(this);
      break;
    case DuiLib::UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void UIGraphPlayer::ShowPlayerWnd(bool show) {
  if (window_) window_->ShowWindow(show, true);
}

HWND UIGraphPlayer::GetPlayerWnd() const { return window_ ? window_->GetHWND() : nullptr; }

void UIGraphPlayer::firePlayerEvent(const wchar_t* type) {
  if (m_pManager) m_pManager->SendNotify(this, type);
}

void UIGraphPlayer::OnWindowGone(WndGraphPlayer* window) {
  if (window_ == window) window_ = nullptr;
}

bool UIGraphPlayer::_sizeChange(void*) {
  if (window_) {
    // GetPos is in the paint window's client coordinates, which are the coordinates MoveWindow
    // uses for this child.
    const RECT& pos = GetPos();
    ::MoveWindow(window_->GetHWND(), pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                 TRUE);
  }
  return true;
}
