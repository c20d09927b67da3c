/*
 * Runs the complaint dialog. OnInit caps the reason edit, shows the counter and disables OK.
 * Notify routes text changes to OnTextChanged and clicks to OnOk or Finish, and HandleMessage
 * turns the system close into a cancel. OnOk writes the text into the caller's string before
 * Finish closes the window. After that, finished_ turns every later notification and any second
 * close into a no-op.
 */
#include "ZLUpload/Page/PageComplain.h"

#include "ZLMain/IMainOperation.h"
#include "ZLMain/Page/PageHelpers.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/label.h"
#include "platform/skindo/controls/rich_edit.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr int kClosedOk = 1;
constexpr int kClosedCancel = 2;

// Builds the counter label; for example, 37 characters give "37/200".
std::wstring CountText(size_t n) {
  return std::to_wstring(n) + L"/" + std::to_wstring(PageComplain::kReasonLimit);
}

}  // namespace

bool PageComplain::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                          DuiLib::CControlUI*) {
  // Kept for the dialog's lifetime; wnd_ is dereferenced by Finish and OnOk without a null check.
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  reasonEdit_ = FindControlAs<DuiLib::CRichEditUI>(pm, L"reason");
  btnOk_ = pm->FindControl(std::wstring(L"btn_ok"));
  charCount_ = FindControlAs<DuiLib::CLabelUI>(pm, L"char_count");
  if (reasonEdit_) reasonEdit_->SetLimitText(kReasonLimit);
  if (charCount_) charCount_->SetText(CountText(0));
  if (btnOk_) btnOk_->SetEnabled(false);
  wnd->CenterWindow();
  return true;
}

// finished_ is set before Close so that notifications raised while the window closes find the page
// done and are dropped.
void PageComplain::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}

void PageComplain::OnTextChanged() {
  // Only called when the sender is reasonEdit_, so the pointer is non-null here; an empty text
  // disables OK again.
  const size_t n = base::UTF16Length(reasonEdit_->GetText());
  if (btnOk_) btnOk_->SetEnabled(n > 0);
  if (charCount_) charCount_->SetText(CountText(n));
}

void PageComplain::OnOk() {
  const std::wstring text = reasonEdit_ ? reasonEdit_->GetText() : std::wstring();
  // An empty reason shows a message box and leaves the dialog open with the caller's string
  // untouched.
  if (text.empty()) {
    if (op_)
      op_->ShowMessageBox(wnd_->GetHWND(), L"请填写申诉理由", L"", MsgBoxButtons{kMsgBoxOk}, false,
                          nullptr, nullptr);
    return;
  }
  if (reason_) *reason_ = text;
  Finish(kClosedOk);
}

void PageComplain::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || finished_) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_TEXTCHANGED && msg.pSender == reasonEdit_) {
    OnTextChanged();
    return;
  }
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_ok") {
    OnOk();
  } else if (name == L"btn_cancel" || name == L"closebtn") {
    Finish(kClosedCancel);
  }
}

bool PageComplain::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  // The low four bits of wParam are masked off, as Windows requires for WM_SYSCOMMAND; returning
  // true keeps the default close from running, so the result is always 2.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    Finish(kClosedCancel);
    return true;
  }
  return false;
}
