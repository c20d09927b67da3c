/*
 * Runs a yes/no dialog that counts down once a second on the "content" label and activates the
 * first button when the count reaches zero. Both buttons close through Finish, which stops the
 * timer.
 */
#include "ZLMain/Page/PageTimeoutDialog.h"

#include <string>

#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr UINT kCountDownTimer = 1;
constexpr UINT kSecond = 1000;

}  // namespace

bool PageTimeoutDialog::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                               DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  content_ = dynamic_cast<DuiLib::CLabelUI*>(pm->FindControl(std::wstring(L"content")));
  btn1_ = dynamic_cast<DuiLib::CButtonUI*>(pm->FindControl(std::wstring(L"btn1")));
  btn2_ = dynamic_cast<DuiLib::CButtonUI*>(pm->FindControl(std::wstring(L"btn2")));
  // Example: 3 seconds shows 3, then the ticks show 2, 1 and 0, and at 0 btn1 is activated.
  if (seconds_ > 0 && content_) {
    content_->SetText(std::to_wstring(seconds_));
    pm->SetTimer(content_, kCountDownTimer, kSecond);
  }
  wnd->CenterWindow();
  return true;
}

void PageTimeoutDialog::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  if (content_) pm_->KillTimer(content_, kCountDownTimer);
  wnd_->Close(static_cast<UINT>(result));
}

void PageTimeoutDialog::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_TIMER && msg.pSender == content_) {
    // A tick already queued when Finish ran is ignored.
    if (finished_) return;
    --seconds_;
    content_->SetText(std::to_wstring(seconds_));
    if (seconds_ < 1 && btn1_) btn1_->Activate();
    return;
  }
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn1") {
    Finish(IDYES);
  } else if (name == L"btn2") {
    Finish(IDNO);
  } else if (name == L"closebtn" && btn2_) {
    // The close button and Esc act through btn2, so they close with IDNO, like a click on it.
    btn2_->Activate();
  }
}

bool PageTimeoutDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_KEYDOWN && wParam == VK_RETURN && btn1_) {
    btn1_->Activate();
  } else if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && btn2_) {
    btn2_->Activate();
  } else if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    ::PostMessage(wnd_->GetHWND(), WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}
