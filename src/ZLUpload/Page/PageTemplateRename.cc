/*
 * Caption prompt. OnInit fills the edit from the caller's string and enables Save only for
 * non-empty text. Notify keeps that in step and routes Save and the cancel buttons. HandleMessage
 * treats the system close as a cancel with 0.
 */
#include "ZLUpload/Page/PageTemplateRename.h"

#include "platform/skindo/controls/edit.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

bool PageTemplateRename::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  wnd_ = wnd;
  btnSave_ = pm->FindControl(std::wstring(L"btn_save"));
  name_ = pm->FindControl(std::wstring(L"name"));
  if (name_) {
    // Only a CEditUI takes the 50-character cap; another control type gets the text without one.
    if (auto* edit = dynamic_cast<DuiLib::CEditUI*>(name_)) edit->SetMaxChar(kCaptionLimit);
    name_->SetText(*caption_);
  }
  if (btnSave_) btnSave_->SetEnabled(name_ && !name_->GetText().empty());
  if (wnd) wnd->CenterWindow();
  return true;
}

void PageTemplateRename::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  if (wnd_) wnd_->Close(static_cast<UINT>(result));
}

void PageTemplateRename::Save() {
  if (!name_) return;
  *caption_ = name_->GetText();
  if (!caption_->empty()) Finish(1);
}

void PageTemplateRename::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || finished_) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_TEXTCHANGED && msg.pSender == name_) {
    if (btnSave_) btnSave_->SetEnabled(!name_->GetText().empty());
    return;
  }
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.pSender == btnSave_) {
    Save();
  } else if (name == L"btn_cancel" || name == L"closebtn") {
    Finish(0);
  }
}

bool PageTemplateRename::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  // The low four bits of wParam are masked as WM_SYSCOMMAND requires; true keeps the default close
  // from running.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    Finish(0);
    return true;
  }
  return false;
}
