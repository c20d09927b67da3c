/*
 * Runs the partner key dialog. The typed key and secret go out in one blocking request to the open
 * platform's authorise path. The answer is checked, written into the shared ZLPassportInfo record,
 * and the window then closes with 1. Return in either edit box becomes a posted WM_CHAR, so Return
 * and the submit button both reach Submit. The submit button's tag marks a request in flight, and
 * finished_ stops all input after Finish, so a second request or a second close cannot start.
 */
#include "ZLMain/Page/PagePartnerLogin.h"

#include <openssl/crypto.h>

#include <ctime>
#include <limits>
#include <memory>

#include "ZLMain/Page/PageHelpers.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/Pingback.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/json_util.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr char kAuthorizePath[] = "/api/Movix/authorize";
// The code an answer must carry to count as success. Any other code shows a tip: kBadKey gets its
// own text, and every other code shows the server's "msg".
constexpr char kSuccess[] = "A00000";
constexpr char kBadKey[] = "A21324";
constexpr WPARAM kCharReturn = 13;
constexpr WPARAM kCharEscape = 27;
constexpr int kResultAuthorised = 1;
constexpr int kPartnerClosed = 2;
constexpr int kRequestTimeoutSeconds = 15;

// The lifetime a server gives, in seconds; 0 when missing or unusable.
int64_t ExpiresIn(const Json::Value& data) {
  // Accepts 0 up to the int32 maximum. So 7200 stays 7200, while -5, 3000000000 or a member
  // JsonInt64 cannot read all give 0, and tokenExpire then equals the time of the answer.
  const auto seconds = os::JsonInt64(os::JsonMember(data, "expires_in"));
  if (!seconds || *seconds < 0 || *seconds > std::numeric_limits<int32_t>::max()) return 0;
  return *seconds;
}

}  // namespace

PagePartnerLogin::PagePartnerLogin() = default;

PagePartnerLogin::~PagePartnerLogin() = default;

bool PagePartnerLogin::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                              DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  op_ = GetSharedObject<IMainOperation>("MainOperation");
  key_ = FindControlAs<DuiLib::CEditUI>(pm, L"edit_key");
  secret_ = FindControlAs<DuiLib::CEditUI>(pm, L"edit_secret");
  remember_ = FindControlAs<DuiLib::CCheckBoxUI>(pm, L"check_remember");
  submit_ = pm->FindControl(std::wstring(L"btn_submit"));
  tip_ = FindControlAs<CFloatTooltipUI>(pm, L"tip_float");
  if (wnd_) wnd_->CenterWindow();
  return true;
}

bool PagePartnerLogin::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  // Return in an edit box arrives as the character its notification posts;
  // a focused button uses Return itself and no character follows.
  if (msg == WM_CHAR && wParam == kCharReturn) Submit();
  if (msg == WM_CHAR && wParam == kCharEscape) Finish(kPartnerClosed);
  return false;
}

void PagePartnerLogin::Notify(DuiLib::TNotifyUI& msg) {
  // Once Finish has run, notifications are dropped, so a click queued behind the close does
  // nothing.
  if (!msg.pSender || finished_) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_RETURN && wnd_) {
    ::PostMessage(wnd_->GetHWND(), WM_CHAR, kCharReturn, 0);
    return;
  }
  if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_submit")
    Submit();
  else if (name == L"btn_mail")
    OpenSite();
  else if (name == L"closebtn")
    Finish(kPartnerClosed);
}

void PagePartnerLogin::Submit() {
  // A tag of 1 means a request is already out. If any of the looked-up controls is missing, Submit
  // does nothing.
  if (finished_ || !key_ || !secret_ || !submit_ || submit_->GetTag() == 1) return;
  std::string key = base::WideToUTF8(key_->GetText());
  std::string secret = base::WideToUTF8(secret_->GetText());
  if (key.empty() || secret.empty()) {
    ShowTip(L"Appkey或Appsecret不能为空");
    return;
  }
  // Cleared once Send returns, whether the request worked or not.
  submit_->SetTag(1);
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  const std::unique_ptr<nvane::Task> task(
      client->CreateTask(FixedSettingOf("service", "OpenPlatform") + kAuthorizePath,
                         {{"client_id", key}, {"client_secret", secret}, {"src", "pca"}}));
  // Wipes this local copy of the secret once the task has been built from it.
  OPENSSL_cleanse(secret.data(), secret.size());
  task->SetTimeout(kRequestTimeoutSeconds);
  {
    // Keys and clicks made while the request is out are not acted on after it.
    const DuiLib::ScopedBlockingCall blocking;
    client->Send(task.get());
  }
  submit_->SetTag(0);
  auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  // A reader of another type or a transport error becomes an empty text. That text fails parsing
  // in HandleAnswer and shows the retry tip.
  HandleAnswer(answer && task->GetError() == nvane::kOk ? answer->GetString() : std::string());
}

void PagePartnerLogin::HandleAnswer(const std::string& text) {
  Json::Value root;
  if (!os::ParseJson(text, &root) || !root.isObject()) {
    ShowTip(L"验证失败，请重试");
    return;
  }
  const std::string code = os::JsonString(root, "code");
  if (code != kSuccess) {
    ShowTip(code == kBadKey ? std::wstring(L"Appkey或Appsecret错误，请重试")
                            : unicode_escape_to_string(os::JsonString(root, "msg")));
    return;
  }
  const Json::Value& data = os::JsonMember(root, "data");
  ZLPassportInfo* passport = GetSharedObject<ZLPassportInfo>("ZLPassportInfo");
  // A missing passport record counts as a mismatch. The token is kept only for an application
  // whose userId equals the signed-in user's.
  if (!passport || os::JsonString(data, "userId") != passport->userId) {
    ShowTip(L"UID与Appkey不匹配");
    return;
  }
  passport->partnerName = os::JsonString(data, "appName");
  passport->accessToken = os::JsonString(data, "access_token");
  // Absolute expiry in seconds since the epoch: an answer at time T with expires_in 3600 gives
  // tokenExpire T + 3600.
  passport->tokenExpire = static_cast<int64_t>(std::time(nullptr)) + ExpiresIn(data);
  passport->partnerAutoLogin = remember_ && remember_->GetCheck();
  Finish(kResultAuthorised);
}

void PagePartnerLogin::OpenSite() {
  // The token-login address escapes the site address itself.
  open_url_with_authcookie(FixedSettingOf("service", "OpenPlatformSite"));
}

void PagePartnerLogin::ShowTip(const std::wstring& text) {
  if (tip_) tip_->ShowTip(text.c_str());
}

void PagePartnerLogin::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  wnd_->Close(static_cast<UINT>(result));
}
