/*
 * Message handling for the player's child window. It forwards presses, paints and session changes
 * to its control as notifications. At its final message it unregisters from session notifications,
 * unlinks from the control and deletes itself on a later task.
 */
#include "ZLUtils/CommonUI/WndGraphPlayer.h"

#include <memory>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/skindo/window/window_api.h"

WndGraphPlayer::WndGraphPlayer(UIGraphPlayer* control) : control_(control) {}

WndGraphPlayer::~WndGraphPlayer() = default;

void WndGraphPlayer::Fire(const wchar_t* type) {
  if (control_) control_->firePlayerEvent(type);
}

LRESULT WndGraphPlayer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYUP:
      // A space key release gets the default handling and skips the base window.
      if (wParam == VK_SPACE) return ::DefWindowProc(m_hWnd, message, wParam, lParam);
      break;
    case WM_LBUTTONDOWN:
      Fire(L"OnPlayPause");
      // Returning 0 marks the message handled, so the base window never sees it.
      return 0;
    case WM_WTSSESSION_CHANGE:
      Fire(L"PlayerDraw");
      return 0;
    case WM_PAINT:
      Fire(L"PlayerDraw");
      // The page may have closed the window meanwhile.
      if (!m_hWnd) return 0;
      // Otherwise painting goes on in the base handler.
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMSUSPEND) LOG(INFO) << "系统休眠";
      if (wParam == PBT_APMRESUMESUSPEND) LOG(INFO) << "系统恢复";
      return 0;
    default:
      break;
  }
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void WndGraphPlayer::OnFinalMessage(HWND hwnd) {
  unregisterSessionNotification(hwnd);
  if (control_) control_->OnWindowGone(this);
  control_ = nullptr;
  // A notification handler may still be running inside HandleMessage: the
  // object goes once that has returned (or with the loop).
  std::unique_ptr<WndGraphPlayer> self(this);
  // With no current loop, self goes out of scope at the end of this function and the window is
  // deleted at once; otherwise it is deleted when the task is destroyed.
  if (base::MessageLoop* loop = base::MessageLoop::current())
    loop->PostTask(FROM_HERE, base::Bind([](std::unique_ptr<WndGraphPlayer>) {},
                                         base::Passed(std::move(self))));
}
