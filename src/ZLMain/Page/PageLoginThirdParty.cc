/*
 * Shows the account service's other-account login page in an embedded browser and turns the page's
 * JSON answer into a sign-in. OnInit builds an https address from the service host, the type and
 * this device, starts loading the page, and sets a 5-second timer on tip. When the timer ticks,
 * tip is shown only if OnBrowserLoaded has not yet run; OnBrowserFailed instead shows tip with an
 * error text. OnReturnJson fills the PassportRecord and closes with 1 on "A00000", and closes with
 * 2 on any other code. Finish kills the timer and closes only once.
 */
#include "ZLMain/Page/PageLoginThirdParty.h"

#include <sys/utsname.h>

#include <cstdio>

#include "ZLMain/JsonFileStore.h"
#include "ZLMain/Page/PageHelpers.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"

namespace {

constexpr char kThirdPartyLoginPath[] = "/apis/thirdparty/login.action";
constexpr UINT kSlowPageTimer = 112;
constexpr UINT kSlowPageDelayMs = 5000;
constexpr int kThirdPartySignedIn = 1;
constexpr int kThirdPartyClosed = 2;
constexpr wchar_t kCannotOpen[] = L"页面无法打开，请关闭后重试";

// The host (and port) of the account service's address.
std::string AccountServiceHost() {
  std::string base = FixedSettingOf("service", "AccountService");
  const std::size_t scheme = base.find("://");
  if (scheme != std::string::npos) base.erase(0, scheme + 3);
  return base.substr(0, base.find('/'));
}

}  // namespace

std::wstring get_os_version_string() {
  utsname name{};
  int major = 0, minor = 0, patch = 0;
  // A failed uname, or fewer than two numbers read, gives "null". A missing patch number stays 0,
  // so the release "5.15-x" gives "linux-5.15.0_sp0".
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch) < 2)
    return L"null";
  return base::UTF8ToWide("linux-" + std::to_string(major) + "." + std::to_string(minor) + "." +
                          std::to_string(patch) + "_sp0");
}

PageLoginThirdParty::PageLoginThirdParty(int type, PassportRecord* record)
    : type_(type), record_(record) {}

PageLoginThirdParty::~PageLoginThirdParty() = default;

bool PageLoginThirdParty::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm,
                                 DuiLib::CWindowWnd* wnd, DuiLib::CControlUI*) {
  pm_ = pm;
  wnd_ = wnd;
  tip_ = pm->FindControl(std::wstring(L"tip"));
  // If the control is missing or of another type, browser_ stays null and no page loads, but the
  // timer still runs.
  browser_ = dynamic_cast<BrowserControlUI*>(pm->FindControl(std::wstring(L"browser")));
  // Always https: the page hands over the account's cookie.
  const ZLFixedInfo& fixed = fixed_info_record();
  // "app_version" carries the system's text.
  const std::string url = "https://" + AccountServiceHost() + kThirdPartyLoginPath +
                          "?type=" + std::to_string(type_) + "&agenttype=2&isapp=0&app_version=" +
                          nvane::url_escape(base::WideToUTF8(get_os_version_string())) +
                          "&device_id=" + nvane::url_escape(fixed.clientId);
  LOG(INFO) << "thirdparty login url: " << url;
  loaded_ = false;
  if (browser_) {
    browser_->setDelegate(this);
    browser_->navigateUrl(base::UTF8ToWide(url).c_str(), "");
  }
  // The timer is set on tip, so its tick reaches Notify with tip as the sender.
  if (tip_) pm->SetTimer(tip_, kSlowPageTimer, kSlowPageDelayMs);
  return true;
}

void PageLoginThirdParty::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || finished_) return;
  if (msg.sType == DuiLib::DUI_MSGTYPE_TIMER && msg.pSender == tip_ &&
      msg.wParam == kSlowPageTimer) {
    // The timer is killed at its first tick, so it fires only once.
    pm_->KillTimer(tip_, kSlowPageTimer);
    if (!loaded_) tip_->SetVisible(true);
  } else if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"btn_close") {
    Finish(kThirdPartyClosed);
  }
}

void PageLoginThirdParty::OnBrowserShow() {
  if (browser_) browser_->showBrowser(true);
}

void PageLoginThirdParty::OnBrowserLoaded() {
  // Only the first finished load hides tip.
  if (loaded_) return;
  loaded_ = true;
  if (tip_) tip_->SetVisible(false);
}

void PageLoginThirdParty::OnBrowserFailed() {
  if (!tip_) return;
  // The timer is stopped because tip already shows the error text.
  pm_->KillTimer(tip_, kSlowPageTimer);
  tip_->SetText(kCannotOpen);
  tip_->SetVisible(true);
}

bool PageLoginThirdParty::OnBeforeNavigate(std::string) { return false; }

void PageLoginThirdParty::OnReturnJson(std::string json) {
  JsonFileStore answer;
  // Answers that arrive after Finish are ignored, as are empty or unparseable ones.
  if (finished_ || json.empty() || !answer.parse(json)) return;
  const std::string code = answer.getString("", "code");
  VLOG(5) << "thirdparty login got json: code " << code;
  // A single answer with any other code closes the window with 2.
  if (code != "A00000") {
    LOG(INFO) << "partner login fail, code: " << code << ", msg: " << answer.getString("", "msg");
    Finish(kThirdPartyClosed);
    return;
  }
  record_->isLogin = true;
  // These keys differ from the password reply's. The cookie comes from data.cookie_kencry, and uid
  // and nickname come from data.cookie_info.value. bindAccount tries phoneno, then phone, then
  // email.
  record_->authCookie = answer.getString("data.cookie_kencry", "value");
  record_->userId = answer.getString("data.cookie_info.value", "uid");
  record_->nickName = answer.getString("data.cookie_info.value", "nickname");
  record_->userName = answer.getString("data.userinfo", "email");
  record_->bindAccount = answer.getString("data.userinfo", "phoneno");
  if (record_->bindAccount.empty())
    record_->bindAccount = answer.getString("data.userinfo", "phone");
  if (record_->bindAccount.empty())
    record_->bindAccount = answer.getString("data.userinfo", "email");
  Finish(kThirdPartySignedIn);
}

void PageLoginThirdParty::Finish(int result) {
  if (finished_) return;
  finished_ = true;
  if (tip_) pm_->KillTimer(tip_, kSlowPageTimer);
  wnd_->Close(static_cast<UINT>(result));
}
