/*
 * Keeps the account record that other modules read through GetPassport in step with
 * lastSession.json and the account service. Init loads the remembered fields, unseals the cookie
 * and starts signed out. CheckIsLogin then asks the service about that cookie, and a success reply
 * fills in the record and rewrites the file. The login dialog and Logout both end in
 * OnStateChanged, which saves or empties the file and fires "Login". Replies run on the message
 * loop that sent the request.
 */
#include "ZLMain/MainLogin.h"

#include <map>
#include <utility>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/Page/PageHelpers.h"
#include "ZLMain/Page/PageLogin.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/SaveFailure.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/time.h"
#include "platform/netvane/netvane.h"
#include "platform/os/atomic_file.h"
#include "platform/os/protect.h"

namespace {

constexpr char kIsLoginPath[] = "/apis/user/islogin.php";
constexpr char kLogoutPath[] = "/apis/user/logout.action";
constexpr char kAgentType[] = "82";
// The reply code for success; any other code leaves the record signed out.
constexpr char kSuccess[] = "A00000";
// The remembered cookie is sealed under a key of its own, renewed at every
// sign-out: a signed-out sign-in never opens again, even where the file could
// not be emptied, while the other protected values keep theirs.
constexpr char kSignInPurpose[] = "signin";
// The name shared by Succeeded and ShouldTell, so both address the same sign-out record in
// signOutNotice_.
constexpr char kSignOutSave[] = "lastSession";
// The file's members, in the record's order.
constexpr const char* kSessionKeys[] = {"userId", "authCookie", "bindAccount", "nickName",
                                        "userName"};

// Any unmatched key lands on userName, so kSessionKeys may list only these five names.
std::string* RecordField(PassportRecord& record, const std::string& key) {
  if (key == "userId") return &record.userId;
  if (key == "authCookie") return &record.authCookie;
  if (key == "bindAccount") return &record.bindAccount;
  if (key == "nickName") return &record.nickName;
  return &record.userName;
}

}  // namespace

std::unique_ptr<MainLogin> MainLogin::Create() {
  std::unique_ptr<MainLogin> login(new MainLogin());
  login->Init();
  return login;
}

MainLogin::MainLogin() = default;

MainLogin::~MainLogin() {
  // Done first, so a retry posted by OnIsLoginReply cannot reach CheckIsLogin on a freed object.
  weakFactory_.InvalidateWeakPtrs();
  // No reply handler runs once the client has stopped.
  if (client_) client_->Stop();
}

void MainLogin::Init() {
  sessionPath_ = get_app_data_root_path() + L"/lastSession.json";
  if (store_.load(sessionPath_)) {
    for (const char* key : kSessionKeys) *RecordField(passport_, key) = store_.getString("", key);
    std::string cookie;
    // A sign-out renews the key, so a cookie sealed before it cannot be opened, and no sign-in is
    // attempted with it.
    if (os::UnprotectData(passport_.authCookie, &cookie, kSignInPurpose)) {
      passport_.authCookie = std::move(cookie);
    } else {
      LOG(WARNING) << "the remembered account cookie cannot be read; signing in is needed";
      passport_.authCookie.clear();
    }
  }
  // Even with a cookie, the record stays signed out until a reply from CheckIsLogin confirms it.
  passport_.isLogin = false;
  client_.reset(nvane::GetNetvaneFactory()->CreateClient(""));
}

std::string MainLogin::AccountServiceUrl(const char* path) const {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  return (config ? config->GetFixedString("service", "AccountService") : std::string()) + path;
}

void MainLogin::LoginOrLogout() {
  if (passport_.isLogin)
    Logout();
  else
    ShowLoginDialog(nullptr);
}

bool MainLogin::ShowLoginDialog(void*) {
  if (passport_.isLogin) return true;
  auto* op = GetSharedObject<IMainOperation>("MainOperation");
  if (!op) return false;
  bool remember = false;
  int accountsError = 0;
  auto* page = new PageLogin(&passport_, &remember, &accountsError);
  const int result = op->ShowModal(L"ZLMain", L"wnd_login.xml", page);
  // A page whose window could not be made stays with its caller.
  if (result == -1) delete page;
  // Result 1 counts as a sign-in. The dialog has then filled passport_ in place, and has set
  // remember and accountsError through the pointers.
  if (result != 1) return false;
  // Without remember, this empties the file instead of saving the record.
  const int error = OnStateChanged(remember);
  // Signed in now, but the next start will not be: the user is told why, in
  // one box with the account names the dialog could not remember.
  std::wstring told;
  if (remember && error != 0)
    told = SaveFailureMessage(L"自动登录信息", error) + L"，下次启动需重新登录";
  // For example, a failed save with remember on, plus an account-list failure that
  // remembered_accounts_failure_to_tell accepts, gives two lines in one box.
  if (accountsError != 0 && remembered_accounts_failure_to_tell(accountsError))
    told += (told.empty() ? L"" : L"\n") + SaveFailureMessage(L"登录帐号记录", accountsError);
  if (!told.empty())
    op->ShowMessageBox(nullptr, told, L"", MsgBoxButtons{kMsgBoxOk}, false, nullptr, nullptr);
  return true;
}

void MainLogin::CheckIsLogin() {
  // Without a cookie there is nothing to ask, so no request is made.
  if (passport_.authCookie.empty() || !client_) return;
  auto* fixed = GetSharedObject<ZLFixedInfo>("ZLFixedInfo");
  const std::string clientId = fixed ? fixed->clientId : std::string();
  nvane::Task* task =
      client_->CreateTask(AccountServiceUrl(kIsLoginPath), {{"agenttype", kAgentType},
                                                            {"authcookie", passport_.authCookie},
                                                            {"device_id", clientId},
                                                            {"hid", "1"},
                                                            {"imei", ""},
                                                            {"mac", clientId},
                                                            {"port", "80"}});
  // The cookie asked about is bound in, so the reply can tell whether the record has changed
  // since.
  task->SetCallbackOnLoop(
      base::Bind(&MainLogin::OnIsLoginReply, base::Unretained(this), passport_.authCookie),
      base::MessageLoop::current());
  if (!client_->Send(task)) {
    LOG(WARNING) << "the sign-in check could not be sent";
    // When Send fails the task is freed here; otherwise OnIsLoginReply frees it.
    delete task;
  }
}

void MainLogin::OnIsLoginReply(std::string cookie, nvane::Task* task) {
  const std::unique_ptr<nvane::Task> owned(task);
  // A reply for a cookie the record no longer holds (a sign-in in the dialog
  // or a logout came first) speaks of another session.
  if (cookie != passport_.authCookie) return;
  auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  if (!answer) return;
  JsonFileStore reply;
  // An unparsable reply is retried after a second while the counter is positive and nobody has
  // signed in. The counter starts at 10, so at most ten retries are posted.
  if (!reply.parse(answer->GetString())) {
    if (isLoginRetries_ > 0 && !passport_.isLogin) {
      if (base::MessageLoop* loop = base::MessageLoop::current())
        loop->PostDelayedTask(base::Location("MainLogin::_callbackIsLogin", __FILE__, __LINE__),
                              base::Bind(&MainLogin::CheckIsLogin, weakFactory_.GetWeakPtr()),
                              base::TimeDelta::FromSeconds(1));
    }
    --isLoginRetries_;
    return;
  }
  const std::string code = reply.getString("", "code");
  if (code != kSuccess) {
    LOG(INFO) << "islogin return code: " << code << ", msg: " << reply.getString("", "msg");
    return;
  }
  passport_.isLogin = true;
  passport_.userId = reply.getString("data", "uid");
  passport_.nickName = reply.getString("data", "nickname");
  passport_.bindAccount = reply.getString("data", "phoneno");
  // The phone number is preferred; the e-mail is used only when phoneno is missing or empty.
  if (passport_.bindAccount.empty()) passport_.bindAccount = reply.getString("data", "email");
  // Re-seals the cookie, rewrites the file with the confirmed fields and fires "Login".
  OnStateChanged(true);
}

void MainLogin::Logout() {
  if (client_) {
    auto* fixed = GetSharedObject<ZLFixedInfo>("ZLFixedInfo");
    std::map<std::string, std::string> params = {
        {"agenttype", kAgentType},
        {"authcookie", passport_.authCookie},
        {"device_id", fixed ? fixed->clientId : std::string()},
        {"dfp", fixed ? fixed->GetDfp() : std::string()},
        {"ptid", fixed ? fixed->ptid : std::string()}};
    // kd_sc is derived from the other five parameters, so it is added last. No reply handler is
    // set on this task.
    params["kd_sc"] = get_param_kdsc(params);
    nvane::Task* task = client_->CreateTask(AccountServiceUrl(kLogoutPath), params);
    if (!client_->Send(task)) delete task;
  }
  // The record is cleared before the key is renewed and the file rewritten, so "Login" listeners
  // see it signed out.
  passport_ = PassportRecord();
  // The renewal makes any sealed cookie left on disk unreadable, even if the save below fails.
  const int renewError = os::RenewProtectionKey(kSignInPurpose);
  if (renewError != 0) LOG(WARNING) << "the sign-in key could not be renewed: errno " << renewError;
  const int error = OnStateChanged(false);
  if (error == 0) {
    signOutNotice_.Succeeded(kSignOutSave);
    return;
  }
  // Only a file that still holds a sign-in is worth a word.
  JsonFileStore kept;
  // Reloading the file shows whether a cookie survived the failed write.
  if (kept.load(sessionPath_) && !kept.getString("", "authCookie").empty() &&
      signOutNotice_.ShouldTell(kSignOutSave, error))
    TellSignOutNotRemoved(error, renewError == 0);
}

void MainLogin::TellSignOutNotRemoved(int error, bool revoked) {
  PostNoticeBox(L"登录信息未能从磁盘清除：" + DescribeWriteError(error) +
                (revoked ? L"。它已失效，下次启动不会自动登录" : L"，下次启动可能仍会自动登录"));
}

int MainLogin::OnStateChanged(bool remember) {
  // Cleared first, so without remember an empty object replaces the old contents.
  store_.clear();
  if (remember) {
    for (const char* key : kSessionKeys) {
      // When the cookie cannot be sealed, an empty string is stored in its place and the other
      // four fields are still saved.
      std::string value = *RecordField(passport_, key);
      // The cookie signs the account in: it is never stored in clear text.
      if (std::string(key) == "authCookie" && !value.empty() &&
          !os::ProtectData(passport_.authCookie, &value, kSignInPurpose)) {
        LOG(WARNING) << "the account cookie cannot be protected; it is not remembered";
        value.clear();
      }
      store_.setString("", key, value);
    }
  }
  int error = 0;
  if (!store_.save(sessionPath_)) {
    error = os::LastWriteError();
    LOG(WARNING) << "the sign-in file could not be written";
  }
  // Fired whether or not the save worked, so listeners always see the new record.
  if (auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter")) events->Fire("Login", 0);
  return error;
}
