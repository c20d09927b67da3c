/*
 * Helpers and a fixture that drive the ZLMain login plugin's dialogs against a request simulator.
 * Free functions find windows by their skin file title, read controls, and make blocking JSON
 * calls to the simulator's endpoints. SetUp prepares a temporary install with links to the staged
 * skin and webvane library. LoadPlugin must run before anything that needs the plugin's shared
 * objects, and TearDown undoes both it and the common init. InputDuringAHeldRequest has the
 * simulator hold one request, sends a first input on the UI thread, and sends a second from
 * another thread while that request is still unanswered.
 */
#include "tests/ZLMain/login_test_support.h"

#include <atomic>
#include <thread>
#include <vector>

#include "ZLMain/MainEventCenter.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/json_util.h"
#include "platform/os/paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/ui_driver.h"

// Declared with C linkage; LoadPlugin calls it with "ZLMain".
extern "C" IPlugin* CreatePlugin(const char* name);

namespace zl::test::login {

namespace fs = std::filesystem;

bool LogHas(const std::string& text) { return LogCapture::Has(text); }

std::vector<std::string> Logs() { return LogCapture::Lines(); }

std::wstring W(const std::string& text) { return base::UTF8ToWide(text); }

// An empty body sends no body. If the reader is not a ResponseAsString, the result stays a null
// Json::Value, and fields read from it, such as ["data"]["authcookie"].asString(), come out empty.
Json::Value Call(const std::string& url, const std::string& body) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(url, {}));
  if (!body.empty()) task->SetBody(body);
  client->Send(task.get());
  auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  Json::Value root;
  if (answer) os::ParseJson(answer->GetString(), &root);
  return root;
}

// Empty indentation writes the value on one line, for example
// {"name":"demo2","nickname":"...","password":"demo-pass"}.
std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

HWND MainWindow() { return static_cast<HWND>(getShareDataManager()->Get("MainWnd")); }
HWND LoginWindow() { return UiDriver::FindWindowByTitle(L"wnd_login.xml"); }
HWND PartnerWindow() { return UiDriver::FindWindowByTitle(L"wnd_upload_partner_login.xml"); }
HWND AccountListWindow() { return UiDriver::FindWindowByTitle(L"wnd_account_list.xml"); }
HWND ThirdPartyWindow() { return UiDriver::FindWindowByTitle(L"wnd_login_thirdparty.xml"); }
HWND UserMenuWindow() { return UiDriver::FindWindowByTitle(L"wnd_personal_menu.xml"); }

// Gives an empty string while the tip is missing or hidden, so polling for a refusal text only
// succeeds while the tip shows.
std::wstring TipOf(HWND window) {
  DuiLib::CControlUI* tip = UiDriver::FindControl(window, L"tip_float");
  return tip && tip->IsVisible() ? tip->GetText() : std::wstring();
}

// Null when there is no "browser" control, or when that control is not a BrowserControlUI.
BrowserControlUI* BrowserOf(HWND window) {
  return dynamic_cast<BrowserControlUI*>(UiDriver::FindControl(window, L"browser"));
}

// A failed ASSERT here returns only from Type, so the calling test carries on after the recorded
// failure.
void Type(HWND window, const wchar_t* edit, const std::wstring& text) {
  ASSERT_TRUE(UiDriver::Click(window, edit));
  ASSERT_TRUE(UiDriver::TypeText(window, text));
}

Json::Value NonJsonRule() {
  Json::Value rule;
  rule["nonJson"] = true;
  return rule;
}

Json::Value CodeRule(const char* code, const char* msg) {
  Json::Value rule;
  rule["code"] = code;
  rule["msg"] = msg;
  return rule;
}

// The skin link is made before the base SetUp, and the webvane link after the client is installed
// into bin. Log capture keeps whole lines and is cleared, so LogHas sees only this test's lines.
void LoginDialogTest::SetUp() {
  fs::create_directories(temp_.path() / "skin");
  fs::create_directory_symlink(fs::path(ZL_STAGE_DIR) / "skin" / "ZLMain",
                               temp_.path() / "skin" / "ZLMain");
  SimulatorTest::SetUp();
  InstallClientAt(temp_.path() / "bin");
  fs::create_symlink(fs::path(ZL_STAGE_DIR) / "bin" / "libwebvane.so",
                     temp_.path() / "bin" / "libwebvane.so");
  LogCapture::Start(LogCapture::Keep::kWholeLine);
  LogCapture::Clear();
}

void LoginDialogTest::TearDown() {
  // plugin_ is null when LoadPlugin never ran, and then OnUnload is skipped.
  if (plugin_) plugin_->OnUnload();
  plugin_.reset();
  LogCapture::Stop();
  zl_common_uninit();
  SimulatorTest::TearDown();
}

void LoginDialogTest::LoadPlugin() {
  zl_common_init();
  // The device-id libraries are not beside this program folder.
  fixed_info_record().clientId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  plugin_.reset(CreatePlugin("ZLMain"));
  // On failure the subscription below is skipped and loginEvents_ stays at zero.
  ASSERT_TRUE(plugin_->OnLoad());
  UiDriver::PumpUntilIdle();
  // loginEvents_ counts every "Login" event fired after this point, including the one
  // SignInPartnerUser fires.
  GetSharedObject<IMainEventCenter>("MainEventCenter")
      ->Subscribe("Login", base::Callback<void(int)>([this](int) { ++loginEvents_; }));
}

IMainLogin* LoginDialogTest::Login() { return GetSharedObject<IMainLogin>("MainLogin"); }

// Returns the authcookie the simulator gives the new account, or an empty string if its answer has
// none.
std::string LoginDialogTest::CreateAccount(const std::string& uid, const Json::Value& fields) {
  const Json::Value answer = Call(sim().Url("/sim/accounts/" + uid), CompactJson(fields));
  return answer["data"]["authcookie"].asString();
}

Json::Value LoginDialogTest::Account(const std::string& name, const std::string& password,
                                     const std::string& nickname) {
  Json::Value fields(Json::objectValue);
  fields["name"] = name;
  fields["password"] = password;
  fields["nickname"] = nickname;
  return fields;
}

fs::path LoginDialogTest::DataRoot() {
  return fs::path(base::WideToUTF8(os::UserDataDir())) / "IKAVO Video" / "Zelvio";
}

// The handler is registered before ShowLoginDialog so it runs once the dialog appears. If the
// action leaves the dialog open, btn_close shuts it. The result is ShowLoginDialog's own value.
bool LoginDialogTest::RunLoginDialog(const std::function<void(HWND)>& action) {
  bool ran = false;
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    ran = true;
    action(dialog);
    if (::IsWindow(dialog)) UiDriver::Click(dialog, L"btn_close");
  });
  const bool result = Login()->ShowLoginDialog(nullptr);
  EXPECT_TRUE(ran);
  return result;
}

// Empties the request log and the fault list. A null fault only resets and returns true. Otherwise
// the rule is sent with the path added, for example {"latency":1500,"count":1,"path":path}.
bool LoginDialogTest::StartAfresh(const Json::Value& fault, const char* path) {
  sim().launcher().ClearRequestLog();
  sim().ClearFaults();
  if (fault.isNull()) return true;
  Json::Value rule = fault;
  rule["path"] = path;
  return sim().AddFault(rule);
}

// The simulator answers the next request to path 1500 ms late, and only that one request. Returns
// false if the fault is refused, if waiting for it to be spent fails, or if the answer was already
// logged when `during` finished.
bool LoginDialogTest::InputDuringAHeldRequest(const char* path, const std::function<void()>& first,
                                              const std::function<void()>& during) {
  Json::Value hold(Json::objectValue);
  hold["latency"] = 1500;
  hold["count"] = 1;
  if (!StartAfresh(hold, path)) return false;
  std::atomic<bool> before_answer{false};
  std::atomic<bool> done{false};
  std::thread desktop([&] {
    if (sim().WaitForFaultsSpent()) {
      during();
      // The simulator logs a request once it has answered it.
      before_answer = sim().Requests(path).empty();
    }
    done = true;
  });
  // `first` runs on this thread, and pumping afterwards lets the UI handle its messages and the
  // reply while the other thread waits, for at most 90 s.
  first();
  // The request may start from a message `first` posted.
  UiDriver::PumpUntil([&] { return done.load(); }, base::TimeDelta::FromSeconds(90));
  desktop.join();
  return before_answer;
}

// For each case the field is focused first. The second input is only queued while the request is
// held and is delivered after the reply. Because StartAfresh clears the log every round, exactly
// one logged request means the queued input sent nothing.
void LoginDialogTest::ExpectOneRequestForTwoInputs(HWND dialog, const char* path,
                                                   const wchar_t* field, const wchar_t* button,
                                                   const std::wstring& refusal) {
  const HWND holder = UiDriver::WindowOf(dialog, button);
  const POINT at = *UiDriver::CenterOf(dialog, button);
  const struct {
    const char* name;
    std::function<void()> first;
    std::function<void()> again;
  } cases[] = {
      {"Return", [&] { UiDriver::PressKey(dialog, VK_RETURN); },
       [&] { UiDriver::QueueKeyPress(dialog, VK_RETURN); }},
      {"click", [&] { UiDriver::Click(dialog, button); },
       [&] { UiDriver::QueueClick(holder, at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(UiDriver::Click(dialog, field));
    ASSERT_TRUE(InputDuringAHeldRequest(path, c.first, c.again));
    ASSERT_TRUE(UiDriver::PumpQueuedInput());
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(UiDriver::FindControl(dialog, L"tip_float")->GetText(), refusal);
    EXPECT_EQ(sim().Requests(path).size(), 1u);
  }
}

// Looks for the secret in the captured log and in every regular file under DataRoot and
// XDG_CONFIG_HOME.
void LoginDialogTest::ExpectNowhere(const std::string& secret) {
  SCOPED_TRACE("secret " + secret);
  EXPECT_FALSE(LogHas(secret));
  for (const fs::path& root : {DataRoot(), fs::path(getenv("XDG_CONFIG_HOME"))}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(ReadTextFile(entry.path()).find(secret), std::string::npos) << entry.path();
      }
    }
  }
}

// One partner object is reused: only uid and secret change, so patkey maps to 2501 and otherkey to
// 2502 with the same appName and lifetime. The passport is then marked signed in directly and
// "Login" is fired, without the dialog. Returns pat's cookie.
std::string LoginDialogTest::SignInPartnerUser() {
  const std::string cookie = CreateAccount("2501", Account("pat", "pat-pass", "Pat"));
  CreateAccount("2502", Account("other", "other-pass", "Other"));
  Json::Value partner(Json::objectValue);
  partner["secret"] = "s3cret-of-pat";
  partner["appName"] = "Pat的应用";
  partner["uid"] = "2501";
  partner["tokenLifetime"] = 3600;
  EXPECT_EQ(Call(sim().Url("/sim/partners/patkey"), CompactJson(partner))["code"], "A00000");
  partner["uid"] = "2502";
  partner["secret"] = "s3cret-of-other";
  EXPECT_EQ(Call(sim().Url("/sim/partners/otherkey"), CompactJson(partner))["code"], "A00000");
  LoadPlugin();
  PassportRecord* record = Login()->GetPassport();
  record->isLogin = true;
  record->userId = "2501";
  record->nickName = "Pat";
  record->authCookie = cookie;
  GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 0);
  ZLPassportInfo& info = passport_info_record();
  info.userId = "2501";
  info.authCookie = cookie;
  return cookie;
}

// Opens the dialog through personal_menu and then partner_login. Returns false if the menu click
// fails or the menu window never appears. Escape closes the dialog if the action left it open, and
// the wait ends once the action has run and the window is gone.
bool LoginDialogTest::RunPartnerDialog(const std::function<void(HWND)>& action) {
  bool ran = false;
  UiDriver::WhenWindow(PartnerWindow, [&](HWND dialog) {
    ran = true;
    action(dialog);
    if (::IsWindow(dialog)) UiDriver::PressKey(dialog, VK_ESCAPE);
  });
  if (!UiDriver::Click(MainWindow(), L"personal_menu")) return false;
  if (!UiDriver::PumpUntil([] { return UserMenuWindow() != nullptr; })) return false;
  UiDriver::Click(UserMenuWindow(), L"partner_login");
  UiDriver::PumpUntil([&] { return ran && !PartnerWindow(); });
  return ran;
}

}  // namespace zl::test::login
