// The complaint dialog ("wnd_upload_complain.xml" of "ZLUpload"): a modal
// page in which the user writes the reason of a complaint about a rejected
// video (at most 200 characters). It only collects the text: it closes with
// 1 once the reason is in the caller's string, 2 on cancel.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CControlUI;
class CLabelUI;
class CRichEditUI;
}  // namespace DuiLib

class PageComplain : public IPageLogic {
 public:
  static constexpr int kReasonLimit = 200;

  // `reason` stays the caller's and must outlive the dialog.
  explicit PageComplain(std::wstring* reason) : reason_(reason) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void OnTextChanged();
  void OnOk();
  void Finish(int result);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CRichEditUI* reasonEdit_ = nullptr;
  DuiLib::CControlUI* btnOk_ = nullptr;
  DuiLib::CLabelUI* charCount_ = nullptr;
  std::wstring* const reason_;
  bool finished_ = false;
};
