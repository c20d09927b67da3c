// The count-down dialog ("wnd_timeout_dlg.xml" of "ZLMain"): it shows the
// seconds left and chooses its first button when they run out.
#pragma once

#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CButtonUI;
class CLabelUI;
}  // namespace DuiLib

class PageTimeoutDialog : public IPageLogic {
 public:
  // With 0 or fewer seconds there is no count-down: it waits for a click.
  explicit PageTimeoutDialog(int seconds) : seconds_(seconds) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void Finish(int result);

  int seconds_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CLabelUI* content_ = nullptr;
  DuiLib::CButtonUI* btn1_ = nullptr;
  DuiLib::CButtonUI* btn2_ = nullptr;
  bool finished_ = false;
};
