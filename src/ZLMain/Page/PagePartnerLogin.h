// The open-platform key dialog ("wnd_upload_partner_login.xml" of "ZLMain"):
// a partner types its application key and secret; the open interface's
// partner authorisation answers with the application's token, which is kept
// in ZLPassportInfo when the application belongs to the signed-in user.
// "btn_mail" opens the open platform's site signed in. Closes with 1 after an
// authorisation, with 2 on Esc (or its close button); nothing is written then.
#pragma once

#include <string>

#include "ZLMain/IPageLogic.h"

namespace DuiLib {
class CCheckBoxUI;
class CEditUI;
}  // namespace DuiLib

class CFloatTooltipUI;

class PagePartnerLogin : public IPageLogic {
 public:
  PagePartnerLogin();
  ~PagePartnerLogin() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  // WM_CHAR 13 submits, 27 closes with 2; never reported handled.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void Submit();
  void HandleAnswer(const std::string& text);
  void OpenSite();
  void ShowTip(const std::wstring& text);
  void Finish(int result);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  DuiLib::CEditUI* key_ = nullptr;
  DuiLib::CEditUI* secret_ = nullptr;
  DuiLib::CCheckBoxUI* remember_ = nullptr;
  // Its tag is the busy mark: 1 while a request is out.
  DuiLib::CControlUI* submit_ = nullptr;
  CFloatTooltipUI* tip_ = nullptr;
  bool finished_ = false;
};
