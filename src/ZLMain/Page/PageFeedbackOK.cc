/*
 * Runs the feedback confirmation page. On init it centres the window. The close button closes the
 * window once, with result 2. The join button passes its own control to JoinSupportGroup.
 */
#include "ZLMain/Page/PageFeedbackOK.h"

#include <string>

#include "ZLMain/Page/SupportGroup.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"

namespace {
constexpr UINT kClosedResult = 2;
}

bool PageFeedbackOK::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                            DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  join_ = pm->FindControl(std::wstring(L"btn_join"));
  wnd->CenterWindow();
  return true;
}

void PageFeedbackOK::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  // closed_ lets only the first close click call Close.
  if (name == L"btn_close" && !closed_) {
    closed_ = true;
    wnd_->Close(kClosedResult);
  } else if (name == L"btn_join") {
    JoinSupportGroup(join_);
  }
}
