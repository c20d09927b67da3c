// The user menu ("wnd_personal_menu.xml"): a focus page that opens under the
// nick name of the main window and offers the open-platform key dialog
// ("partner_login") and signing out ("btn_logout"). With a partner name on
// record it shows that name ("partner_name") in place of "partner_login".
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"

class PageUserMenu : public IPageLogic {
 public:
  // `at`: the menu's top-left corner in screen coordinates (it opens 8
  // pixels higher).
  explicit PageUserMenu(POINT at);

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  // The system close command is swallowed: the menu closes when it loses
  // activation or through "partner_login".
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPartnerLogin();

  const POINT at_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  std::wstring partnerName_;
  DuiLib::CControlUI* partnerNameLabel_ = nullptr;
  DuiLib::CControlUI* partnerLogin_ = nullptr;
};
