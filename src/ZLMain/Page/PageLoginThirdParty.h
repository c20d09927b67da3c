// The other-account login window ("wnd_login_thirdparty.xml" of "ZLMain"):
// the account service's other-account page in "browser"; the page's JSON
// answer signs the account in (the PassportRecord is filled, result 1) or
// ends the window (result 2). "tip" shows when the page has not finished
// loading within 5 seconds, and says so when no page can be opened at all.
// "btn_close" closes with 2.
#pragma once

#include <string>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IPageLogic.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"

class BrowserControlUI;

class PageLoginThirdParty : public IPageLogic, public BrowserDelegate {
 public:
  // `type` is the other service's code (the button's tag); `record` is
  // written in place on success (not owned).
  PageLoginThirdParty(int type, PassportRecord* record);
  ~PageLoginThirdParty() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // BrowserDelegate.
  void OnBrowserShow() override;
  void OnReturnJson(std::string json) override;
  bool OnBeforeNavigate(std::string url) override;
  void OnBrowserLoaded() override;
  void OnBrowserFailed() override;

 private:
  void Finish(int result);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  int type_;
  PassportRecord* record_;
  BrowserControlUI* browser_ = nullptr;
  DuiLib::CControlUI* tip_ = nullptr;
  // The first page has finished loading.
  bool loaded_ = false;
  bool finished_ = false;
};

// "linux-X.Y.Z_sp0" of the running kernel's release; "null" when unknown.
std::wstring get_os_version_string();
