/*
 * Runs the password login dialog. OnInit finds the skin's controls, fills in the last account name
 * and loads the remembered-accounts file. A login click, Return in the password box, or the posted
 * kVerifyOk notification calls TryLogin, which encrypts the password, sends one blocking request
 * and passes the reply text to HandleReply. HandleReply then does one of three things: it fills
 * the caller's PassportRecord in SignedIn, opens the verification page (whose JSON answer comes
 * back through OnReturnJson), or shows the service's message. Finish closes the window only once,
 * and after that Notify ignores every message.
 */
#include "ZLMain/Page/PageLogin.h"

#include <openssl/crypto.h>

#include <ctime>
#include <map>
#include <memory>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/JsonFileStore.h"
#include "ZLMain/Page/EncryptPassword.h"
#include "ZLMain/Page/PageAccountList.h"
#include "ZLMain/Page/PageHelpers.h"
#include "ZLMain/Page/PageLoginThirdParty.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/base64.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/atomic_file.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

// Each path is appended to a fixed setting: the login, forgot-password and register paths to
// "AccountService", and the verify page path to "VerifyCenter".
constexpr char kLoginPath[] = "/apis/reglogin/pc_login.action";
constexpr char kForgotPasswordPath[] = "/pages/secure/password/find_pwd_index.action";
constexpr char kRegisterPath[] = "/pages/register/index.action";
// These are reply "code" values. kSuccess signs in, kVerifyRequired opens verification, and any
// other code shows the reply's "msg".
constexpr char kSuccess[] = "A00000";
constexpr char kVerifyRequired[] = "P00223";
constexpr char kVerifyPagePath[] = "/static/verifycenter/page/native-slide.html?token=";
// The verification page reports through ikavo.closePage.
constexpr char kVerifyPageScript[] =
    "ikavo.closePage = function(v) { window.external.returnJson(JSON.stringify(v)); }";
// OnReturnJson posts this notification type to browser_, and Notify matches it to retry the login.
constexpr wchar_t kVerifyOk[] = L"VerifyOK";
constexpr int kRequestTimeoutSeconds = 10;
// These are the window's close results. OpenThirdParty also reads a third-party result of 1 as a
// sign-in.
constexpr int kResultSignedIn = 1;
constexpr int kResultClosed = 2;
// Each button's tag is the type handed to PageLoginThirdParty, and a tag of 0 opens nothing.
const wchar_t* const kThirdPartyButtons[] = {L"btnQQ", L"btnSina", L"btnWeixin", L"btnBaidu",
                                             L"btnMi"};

// Clears a secret's bytes before its memory is given back.
template <typename Text>
void Cleanse(Text& text) {
  // The byte count is the length times the element size, so wide strings are wiped in full.
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size() * sizeof(text[0]));
  text.clear();
}

}  // namespace

// record must not be null, because SignedIn writes through it without a check. remember and
// accountsError may be null.
PageLogin::PageLogin(PassportRecord* record, bool* remember, int* accountsError)
    : record_(record), remember_(remember), accountsError_(accountsError) {}

PageLogin::~PageLogin() = default;

bool PageLogin::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                       DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  // A control missing from the skin stays null, and the methods below test the controls they need
  // before using them.
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  browser_ = FindControlAs<BrowserControlUI>(pm, L"browser");
  loginButton_ = FindControlAs<DuiLib::CButtonUI>(pm, L"btn_login");
  accountButton_ = pm->FindControl(std::wstring(L"btn_account"));
  autoLogin_ = FindControlAs<DuiLib::CCheckBoxUI>(pm, L"check_autologin");
  password_ = FindControlAs<DuiLib::CEditUI>(pm, L"edit_pwd");
  account_ = FindControlAs<DuiLib::CEditUI>(pm, L"edit_account");
  tip_ = FindControlAs<CFloatTooltipUI>(pm, L"tip_float");
  for (const wchar_t* name : kThirdPartyButtons)
    if (DuiLib::CControlUI* button = pm->FindControl(std::wstring(name)))
      button->SetAttribute(L"cursor", L"hand");

  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  if (config && account_)
    account_->SetText(base::UTF8ToWide(config->GetString("sys", "prevAccount", "")));
  // Loading, saving and reloading the list all use this one path, so the pop-up and the sign-in
  // share a single file.
  accountsPath_ = get_app_data_root_path() + L"/accountList.json";
  *accounts_ = load_remembered_accounts(accountsPath_);
  // This runs here so that the button starts disabled unless both fields already hold text.
  UpdateLoginButton();
  if (wnd_) wnd_->CenterWindow();
  return true;
}

void PageLogin::Notify(DuiLib::TNotifyUI& msg) {
  // Once finished_ is set, every message is dropped, so clicks queued behind the close cannot sign
  // in a second time.
  if (!msg.pSender || finished_) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK) {
    OnClick(msg.pSender);
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_TEXTCHANGED &&
             (name == L"edit_account" || name == L"edit_pwd")) {
    UpdateLoginButton();
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_RETURN && name == L"edit_pwd") {
    TryLogin();
  } else if (msg.sType == kVerifyOk && msg.pSender == browser_) {
    HideBrowser();
    TryLogin();
  }
}

void PageLogin::OnClick(DuiLib::CControlUI* sender) {
  const std::wstring name = sender->GetName();
  if (name == L"btn_close") {
    Finish(kResultClosed);
  } else if (name == L"btn_login") {
    TryLogin();
  } else if (name == L"btn_account") {
    ShowAccountList();
  } else if (name == L"btn_gotpwd") {
    open_url(FixedSettingOf("service", "AccountService") + kForgotPasswordPath);
  } else if (name == L"btn_register") {
    open_url(FixedSettingOf("service", "AccountService") + kRegisterPath);
  } else {
    for (const wchar_t* button : kThirdPartyButtons)
      if (name == button) OpenThirdParty(sender);
  }
}

void PageLogin::UpdateLoginButton() {
  if (!loginButton_) return;
  // The button is enabled only when both edits exist and hold text. A text change in either field
  // calls this again.
  loginButton_->SetEnabled(account_ && password_ && !account_->GetText().empty() &&
                           !password_->GetText().empty());
}

void PageLogin::TryLogin() {
  if (!account_ || !password_) return;
  // The account is captured now, so SignedIn records the name that was actually sent, even if the
  // field changes during the request.
  attemptAccount_ = account_->GetText();
  if (attemptAccount_.empty() || password_->GetText().empty()) {
    ShowTip(L"请输入帐号和密码");
    return;
  }
  // An attempt made while the verification page is showing is refused with a tip.
  if (browser_ && browser_->IsVisible()) {
    ShowTip(L"请先完成验证");
    return;
  }
  const std::string passwd = EncryptedPassword();
  // When EncryptedPassword returns empty, it has already shown the reason.
  if (passwd.empty()) return;

  const ZLFixedInfo& fixed = fixed_info_record();
  // These are the form fields. "KC005" joins the client id and the start tick with "_"; for
  // example, id "abc" and tick 42 give "abc_42".
  std::map<std::string, std::string> params = {
      {"passwd", passwd},
      {"email", base::WideToUTF8(attemptAccount_)},
      {"KC005", fixed.clientId + "_" + std::to_string(fixed.startTick)},
      {"agenttype", "82"},
      {"device_id", fixed.clientId},
      {"device_name", fixed.computerName},
      {"app_version", fixed.version},
      {"dfp", fixed.GetDfp()},
      {"textKey", "1"}};
  // After a reply asks for verification, every later attempt in this dialog carries the stored
  // token.
  if (!verifyToken_.empty()) params["env_token"] = verifyToken_;
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  const std::unique_ptr<nvane::Task> task(
      client->CreateTask(FixedSettingOf("service", "AccountService") + kLoginPath, params));
  task->SetTimeout(kRequestTimeoutSeconds);
  {
    // Keys and clicks made while the request is out are not acted on after it.
    const DuiLib::ScopedBlockingCall blocking;
    client->Send(task.get());
  }
  auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  // A transport error, or a reader that is not a string response, ends the attempt with only a log
  // line; no tip is shown.
  if (!answer || task->GetError() != nvane::kOk) {
    LOG(INFO) << "login request failed: " << nvane::ErrorText(task->GetError());
    return;
  }
  HandleReply(answer->GetString());
}

std::string PageLogin::EncryptedPassword() {
  // Each plain copy is wiped as soon as the next form of it exists: the wide text after
  // conversion, and the UTF-8 text after encryption.
  std::wstring typed = password_->GetText();
  std::string plain = base::WideToUTF8(typed);
  Cleanse(typed);
  PasswordCipherError error = PasswordCipherError::kNone;
  std::string cipher = encrypt_password(plain, &error);
  Cleanse(plain);
  // kTooLong gets its own tip; any other empty result is treated as a key that cannot be read.
  if (error == PasswordCipherError::kTooLong) {
    ShowTip(L"密码过长，请重新输入");
    return {};
  }
  if (cipher.empty()) {
    LOG(ERROR) << "the password cannot be encrypted: the sign-in key is unreadable";
    ShowTip(L"登录暂不可用，请稍后重试");
    return {};
  }
  std::string encoded;
  base::Base64Encode(cipher, &encoded);
  return encoded;
}

void PageLogin::HandleReply(const std::string& text) {
  JsonFileStore reply;
  // Text that does not parse as JSON is dropped without a tip.
  if (!reply.parse(text)) return;
  // The check box state is handed back on every parsed reply, including failed ones.
  if (remember_ && autoLogin_) *remember_ = autoLogin_->GetCheck();
  const std::string code = reply.getString("", "code");
  if (code == kSuccess) {
    SignedIn(reply);
  } else if (code == kVerifyRequired) {
    ShowTip(L"请完成登录安全验证！");
    AskForVerification(reply.getString("data.data", "token"));
  } else {
    const std::string msg = reply.getString("", "msg");
    ShowTip(base::UTF8ToWide(msg));
    // Any other code also closes a verification page that may still be open.
    HideBrowser();
    LOG(INFO) << "login fail: " << msg;
  }
}

void PageLogin::SignedIn(const JsonFileStore& reply) {
  record_->isLogin = true;
  record_->authCookie = reply.getString("data", "authcookie");
  record_->userId = reply.getString("data.userinfo", "uid");
  record_->nickName = reply.getString("data.userinfo", "nickname");
  record_->userName = base::WideToUTF8(attemptAccount_);
  // bindAccount prefers the phone number and falls back to the email.
  record_->bindAccount = reply.getString("data.userinfo", "phone");
  if (record_->bindAccount.empty())
    record_->bindAccount = reply.getString("data.userinfo", "email");

  // The time is stored in seconds. A failed write does not stop the sign-in; the error only
  // reaches the caller through accountsError_.
  remember_account(*accounts_, record_->userName, static_cast<int64_t>(std::time(nullptr)));
  // The caller tells it with the rest of what the sign-in could not keep.
  if (!save_remembered_accounts(accountsPath_, *accounts_) && accountsError_)
    *accountsError_ = os::LastWriteError();
  if (auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig"))
    config->SetString("sys", "prevAccount", base::WideToUTF8(account_->GetText()).c_str());
  Finish(kResultSignedIn);
}

void PageLogin::AskForVerification(const std::string& token) {
  // The token is stored before the browser check, so the next attempt sends it even when there is
  // no browser control.
  verifyToken_ = token;
  if (!browser_) return;
  browser_->SetVisible(true);
  browser_->setDelegate(this);
  const std::string url =
      FixedSettingOf("service", "VerifyCenter") + kVerifyPagePath + nvane::url_escape(token);
  browser_->navigateUrl(base::UTF8ToWide(url).c_str(), kVerifyPageScript);
  // The library reports OnShow once per view: a later verification shows it here.
  if (browser_->hasView()) browser_->showBrowser(true);
}

void PageLogin::HideBrowser() {
  if (!browser_) return;
  // Hiding the browser lets TryLogin run again, since TryLogin checks IsVisible.
  browser_->SetVisible(false);
  browser_->showBrowser(false);
}

void PageLogin::OnBrowserShow() {
  if (browser_) browser_->showBrowser(true);
}

void PageLogin::OnBrowserFailed() {
  // The form stays usable: the next attempt asks for a new verification. The
  // reason stays shown until another tip replaces it.
  HideBrowser();
  if (tip_) tip_->HoldTip(L"验证页面无法显示，请稍后重试");
}

void PageLogin::OnReturnJson(std::string json) {
  JsonFileStore answer;
  // An empty or unparseable answer is ignored, and the page stays open for another try.
  if (json.empty() || !answer.parse(json)) return;
  VLOG(5) << "login verify got json: code " << answer.getString("", "code");
  // An answer counts as success only if it carries a token; its code is only logged. The retry
  // sends verifyToken_ from the earlier reply, not this token.
  if (answer.getString("", "token").empty() || !browser_) return;
  LOG(INFO) << "login verify ok";
  // Posted: the next attempt runs after the browser's callback has returned.
  pm_->SendNotify(browser_, kVerifyOk, 0, 0, true);
}

void PageLogin::OpenThirdParty(DuiLib::CControlUI* button) {
  const int type = static_cast<int>(button->GetTag());
  if (type == 0 || !op_) return;
  auto page = std::make_unique<PageLoginThirdParty>(type, record_);
  // On -1 the window refused the page and unique_ptr deletes it here; for any other result the
  // window keeps it.
  const int result = op_->ShowModal(L"ZLMain", L"wnd_login_thirdparty.xml", page.get());
  // A refused page stays with its caller.
  if (result != -1) page.release();
  // A result of 1 means the third-party page has already filled record_, so this dialog closes
  // with 1 as well.
  if (result == kResultSignedIn) Finish(kResultSignedIn);
}

void PageLogin::ShowAccountList() {
  if (!op_ || !account_ || !wnd_) return;
  // The pop-up opens one pixel below the account edit, converted to screen coordinates.
  const RECT at = account_->GetPos();
  POINT point{at.left, at.bottom + 1};
  ::ClientToScreen(wnd_->GetHWND(), &point);
  // The pop-up may outlive this page: it reaches it weakly.
  const base::WeakPtr<PageLogin> weak = weakFactory_.GetWeakPtr();
  auto page = std::make_unique<PageAccountList>(
      point.x, point.y, accounts_,
      [weak](const wchar_t* name) {
        // If the login page is gone, the picked name is dropped.
        if (weak && weak->account_) weak->account_->SetText(name);
      },
      [weak] { return !weak || weak->KeepAccountsChange(); });
  // A refused page stays with its caller.
  if (op_->ShowFocusPage(L"ZLMain", L"wnd_account_list.xml", page.get())) page.release();
}

bool PageLogin::KeepAccountsChange() {
  if (save_remembered_accounts(accountsPath_, *accounts_)) return true;
  const int error = os::LastWriteError();
  // The list shows what the file keeps.
  *accounts_ = load_remembered_accounts(accountsPath_);
  // The notice is posted only when remembered_accounts_failure_to_tell accepts this error.
  if (remembered_accounts_failure_to_tell(error))
    PostNoticeBox(SaveFailureMessage(L"登录帐号记录", error));
  return false;
}

void PageLogin::ShowTip(const std::wstring& text) {
  if (tip_) tip_->ShowTip(text.c_str());
}

void PageLogin::Finish(int result) {
  // This guard means a second route here, such as a third-party result, does not close the window
  // again.
  if (finished_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}
