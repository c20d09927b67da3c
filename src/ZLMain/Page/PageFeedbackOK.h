// The feedback confirmation ("wnd_feedback_ok.xml" of "ZLMain"): thanks the
// user and offers the support group.
#pragma once

#include "ZLMain/IPageLogic.h"

class PageFeedbackOK : public IPageLogic {
 public:
  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* join_ = nullptr;
  bool closed_ = false;
};
