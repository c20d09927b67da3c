// The login dialog ("wnd_login.xml" of "ZLMain"): account name and password,
// the password encrypted with the account service's public key, the sign-in
// request, the remembered account names and their pop-up, the forgot-password
// and register pages, and the other-account buttons. A reply that asks for
// slider verification opens the "VerifyCenter" page in "browser"; its answer
// starts the next attempt, which carries the token. On success it fills the
// caller's PassportRecord and closes with 1; the close button closes with 2.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IPageLogic.h"
#include "ZLMain/Page/RememberedAccounts.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"
#include "platform/fundo/weak_ptr.h"

namespace DuiLib {
class CButtonUI;
class CCheckBoxUI;
class CEditUI;
}  // namespace DuiLib

class BrowserControlUI;
class CFloatTooltipUI;
class JsonFileStore;

class PageLogin : public IPageLogic, public BrowserDelegate {
 public:
  // `record` is filled in place on success; `remember` takes the state of
  // "check_autologin" at every parsed sign-in reply; `accountsError`, when
  // given, takes why the remembered accounts could not be written at a
  // sign-in (an errno value; untouched when they were). None is owned.
  PageLogin(PassportRecord* record, bool* remember, int* accountsError = nullptr);
  ~PageLogin() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // BrowserDelegate.
  void OnBrowserShow() override;
  void OnReturnJson(std::string json) override;
  void OnBrowserFailed() override;

 private:
  void OnClick(DuiLib::CControlUI* sender);
  void UpdateLoginButton();
  void TryLogin();
  // The Base64 password block; empty (tip shown) when it cannot be made.
  std::string EncryptedPassword();
  void HandleReply(const std::string& text);
  void SignedIn(const JsonFileStore& reply);
  void AskForVerification(const std::string& token);
  void HideBrowser();
  void OpenThirdParty(DuiLib::CControlUI* button);
  void ShowAccountList();
  // Writes the pop-up's change of the list. When the file keeps the old
  // list, the list is read back from it, the cause told once, and false
  // answered.
  bool KeepAccountsChange();
  void ShowTip(const std::wstring& text);
  void Finish(int result);

  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  IMainOperation* op_ = nullptr;
  PassportRecord* record_;
  bool* remember_;
  int* accountsError_;
  std::wstring accountsPath_;
  // Shared with the remembered-accounts pop-up, which holds it weakly.
  std::shared_ptr<std::list<RememberedAccount>> accounts_ =
      std::make_shared<std::list<RememberedAccount>>();
  BrowserControlUI* browser_ = nullptr;
  DuiLib::CButtonUI* loginButton_ = nullptr;
  DuiLib::CControlUI* accountButton_ = nullptr;
  DuiLib::CCheckBoxUI* autoLogin_ = nullptr;
  DuiLib::CEditUI* password_ = nullptr;
  DuiLib::CEditUI* account_ = nullptr;
  CFloatTooltipUI* tip_ = nullptr;
  std::wstring attemptAccount_;
  // Sent with every attempt once a reply asked for slider verification.
  std::string verifyToken_;
  bool finished_ = false;
  base::WeakPtrFactory<PageLogin> weakFactory_{this};
};
