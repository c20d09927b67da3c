// The login dialog, the remembered accounts, the password cipher and the
// open-platform key dialog against the simulator, driven through the
// headless window backend from the main window the plug-in makes.
#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/JsonFileStore.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/Page/EncryptPassword.h"
#include "ZLMain/Page/RememberedAccounts.h"
#include "ZLMain/ZLPlugin.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/FloatTooltipUI.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/base64.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/orvo/image.h"
#include "platform/os/json_util.h"
#include "platform/os/paths.h"
#include "platform/os/protect.h"
#include "platform/skindo/controls/check_box.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/window/headless_backend.h"
#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMain/login_test_support.h"
#include "tests/support/browser_driver.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace fs = std::filesystem;
using zl::test::BrowserDriver;
using zl::test::MountSkipReason;
using zl::test::ReadTextFile;
using zl::test::ScopedReadOnly;
using zl::test::ScopedTmpfs;
using zl::test::UiDriver;

namespace {

using namespace zl::test::login;

// Exercises the plug-in's sign-in paths against the simulator: password sign-in from the main
// window with its remembered session and account list, failing, slow and repeated replies, slider
// verification, the remembered-accounts pop-up and file, the password cipher, the other-account
// pages and the partner key dialog. Tests create simulator accounts, load the plug-in and arm
// UiDriver handlers that drive a dialog once it shows. They then check the passport record, the
// simulator's request log, the files under DataRoot() and the log. Disk trouble comes from a small
// tmpfs or a read-only mount over DataRoot(), and such tests skip where mounting is impossible.
// PartnerLoginTest signs a partner user in first and can put a recording xdg-open on PATH.
TEST_F(LoginDialogTest, PasswordSignInFromTheMainWindowShowsTheNickAndRemembersTheAccount) {
  // Mixes ASCII, a Latin letter and CJK characters, so the cipher and the later ExpectNowhere
  // check both see a multi-byte UTF-8 password.
  const std::string password = "pä55-密码";
  CreateAccount("2001", Account("alice", password, "爱丽丝"));
  LoadPlugin();

  // Armed before the main window's button is clicked, so it drives the dialog as soon as it
  // appears. ASSERTs inside it leave only this handler.
  UiDriver::WhenWindow(LoginWindow, [&](HWND dialog) {
    ASSERT_TRUE(UiDriver::Click(dialog, L"check_autologin"));
    Type(dialog, L"edit_account", L"alice");
    Type(dialog, L"edit_pwd", W(password));
    // Enter in the password box signs in.
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    // When Return has already signed in, the dialog is gone and this close is skipped.
    if (::IsWindow(dialog)) UiDriver::Click(dialog, L"btn_close");
  });
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"btn_login"));
  UiDriver::PumpUntilIdle();

  EXPECT_EQ(loginEvents_, 1);
  DuiLib::CControlUI* nick = UiDriver::FindControl(MainWindow(), L"personal_menu");
  // After sign-in the main window shows the nick in personal_menu in place of the login button.
  EXPECT_TRUE(nick->IsVisible());
  EXPECT_EQ(nick->GetText(), L"爱丽丝");
  EXPECT_FALSE(UiDriver::FindControl(MainWindow(), L"btn_login")->IsVisible());
  const PassportRecord& record = *Login()->GetPassport();
  EXPECT_TRUE(record.isLogin);
  EXPECT_EQ(record.userId, "2001");
  EXPECT_EQ(record.userName, "alice");
  EXPECT_EQ(record.bindAccount, "13800002001");

  // Remembered ("check_autologin"): the cookie is protected and still signed in.
  JsonFileStore session;
  ASSERT_TRUE(session.load(W((DataRoot() / "lastSession.json").string())));
  EXPECT_EQ(session.getString("", "nickName"), "爱丽丝");
  const std::string stored = session.getString("", "authCookie");
  // The stored cookie must be in protected form. Unprotecting it with the "signin" purpose must
  // give back exactly the passport's cookie.
  EXPECT_TRUE(os::IsProtectedData(stored));
  std::string cookie;
  ASSERT_TRUE(os::UnprotectData(stored, &cookie, "signin"));
  EXPECT_EQ(cookie, record.authCookie);
  // The simulator still takes the stored cookie, so what was kept is a live session.
  const Json::Value isLogin =
      Call(sim().Url("/apis/user/islogin.php?authcookie=" + nvane::url_escape(cookie)));
  EXPECT_EQ(isLogin["data"]["uid"].asString(), "2001");

  // The account list gets one entry for the typed name, and prevAccount in the persistent config
  // names it too.
  const std::list<RememberedAccount> accounts =
      load_remembered_accounts(W((DataRoot() / "accountList.json").string()));
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts.front().name, "alice");
  EXPECT_GT(accounts.front().timestamp, 1700000000);
  EXPECT_EQ(
      GetSharedObject<ZLPersistConfig>("ZLPersistConfig")->GetString("sys", "prevAccount", ""),
      "alice");

  // One request, with the password as one 64-byte block.
  const Json::Value requests = sim().Requests(kLoginPath);
  ASSERT_EQ(requests.size(), 1u);
  const Json::Value& query = requests[0]["query"];
  std::string block;
  // passwd is base64. Decoded, it is one 64-byte cipher block, and the clear password appears
  // nowhere inside it.
  ASSERT_TRUE(base::Base64Decode(query["passwd"].asString(), &block));
  EXPECT_EQ(block.size(), 64u);
  EXPECT_EQ(block.find(password), std::string::npos);
  EXPECT_EQ(query["email"].asString(), "alice");
  EXPECT_EQ(query["agenttype"].asString(), "82");
  EXPECT_EQ(query["textKey"].asString(), "1");
  // rfind(prefix, 0) == 0 is a starts-with test: KC005 must begin with the device id followed by
  // an underscore.
  EXPECT_EQ(query["KC005"].asString().rfind(query["device_id"].asString() + "_", 0), 0u);
  // No verification was asked for, so no env_token is sent.
  EXPECT_FALSE(query.isMember("env_token"));

  // Neither the password nor the cookie reaches a log line or a file in clear.
  Login()->Logout();
  // Signing out first means the check also covers whatever the sign-out logs or writes.
  for (const std::string& secret : {password, cookie}) ExpectNowhere(secret);
}

// The whole text of a message box: a second line shows in "content2".
std::wstring BoxText(HWND box) {
  // The second control is appended only when it exists and is visible; a one-line box gives the
  // text of content alone.
  std::wstring text = UiDriver::FindControl(box, L"content")->GetText();
  DuiLib::CControlUI* rest = UiDriver::FindControl(box, L"content2");
  if (rest && rest->IsVisible()) text += rest->GetText();
  return text;
}

// The profile on a full disk, then on a read-only one: a sign-in with
// "check_autologin" signs in all the same, and the user is told in one box
// that it could not be kept for the next start, nor the account name, and
// why; both files stay as they were.
TEST_F(LoginDialogTest, ARememberedSignInThatCannotBeKeptIsTold) {
  const std::string password = "pass-2002";
  CreateAccount("2002", Account("bob", password, "鲍勃"));
  LoadPlugin();
  const fs::path session = DataRoot() / "lastSession.json";
  // A small tmpfs of 8 << 20 = 8,388,608 bytes is mounted over the data root for both roads to
  // work on.
  ScopedTmpfs disk(DataRoot(), 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  // Snapshot taken before any trouble. A missing file is recorded as the empty string, so "still
  // missing" compares equal afterwards.
  const std::string kept = fs::exists(session) ? ReadTextFile(session) : std::string();
  const fs::path accounts = DataRoot() / "accountList.json";
  const std::string keptAccounts = fs::exists(accounts) ? ReadTextFile(accounts) : std::string();

  struct Road {
    const char* name;
    bool full;  // else read-only
    const wchar_t* told;
  };
  for (const Road& road : {Road{"full", true,
                                L"自动登录信息未能保存：磁盘空间不足，下次启动需重新登录\n"
                                L"登录帐号记录未能保存：磁盘空间不足"},
                           Road{"read-only", false,
                                L"自动登录信息未能保存：磁盘为只读，下次启动需重新登录\n"
                                L"登录帐号记录未能保存：磁盘为只读"}}) {
    SCOPED_TRACE(road.name);
    // Declared inside the loop, so whatever TroubleDisk puts in it ends with this iteration.
    std::optional<ScopedReadOnly> readOnly;
    ASSERT_TRUE(TroubleDisk(road.full, &disk, DataRoot(), readOnly)) << MountSkipReason();
    int boxes = 0;
    std::wstring told;
    // Waits up to 60 s for a message box, records its whole text, counts it and answers it with
    // btn2.
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                         [&](HWND box) {
                           ++boxes;
                           told = BoxText(box);
                           UiDriver::Click(box, L"btn2");
                         },
                         base::TimeDelta::FromSeconds(60));
    EXPECT_TRUE(RunLoginDialog([&](HWND dialog) {
      ASSERT_TRUE(UiDriver::Click(dialog, L"check_autologin"));
      UiDriver::FindControl(dialog, L"edit_account")->SetText(L"bob");
      Type(dialog, L"edit_pwd", W(password));
      ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
      if (::IsWindow(dialog)) UiDriver::Click(dialog, L"btn_close");
    }));
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(Login()->GetPassport()->isLogin);
    // Sign-in still succeeded, one box told both failures, and neither file changed.
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(told, road.told);
    EXPECT_EQ(fs::exists(session) ? ReadTextFile(session) : std::string(), kept);
    EXPECT_EQ(fs::exists(accounts) ? ReadTextFile(accounts) : std::string(), keptAccounts);
    Login()->Logout();
    // The full road frees the tmpfs so the read-only road starts with space.
    if (road.full) disk.Free();
  }
}

// Counts the message boxes that appear from now on, each answered with its
// button, and keeps the text of the last.
class BoxWatch {
 public:
  // Arms at construction, so a BoxWatch must be built before the action that raises the first box
  // it should count.
  BoxWatch() { Arm(state_); }
  int count() const { return state_->count; }
  std::wstring last() const { return state_->last; }

 private:
  // Shared by every watch generation that Arm creates.
  struct State {
    int count = 0;
    std::wstring last;
    HWND answered = nullptr;  // closing: not counted again
  };
  // The watch re-arms itself; the state outlives the test's scope.
  static void Arm(std::shared_ptr<State> state) {
    // Waits up to 120 s for each box. On a box it answers, counts and records it, then arms a new
    // watch, so later boxes keep being counted into the same State.
    UiDriver::WhenWindow(
        [state] {
          const HWND box = UiDriver::FindWindowByTitle(L"wnd_msgbox.xml");
          // A box with the same HWND as the one just answered counts as absent, so a box still
          // closing after btn2 is not counted twice.
          return box != state->answered ? box : nullptr;
        },
        [state](HWND box) {
          state->answered = box;
          ++state->count;
          state->last = BoxText(box);
          UiDriver::Click(box, L"btn2");
          // Re-arms only after answering, so at most one watch waits at a time.
          Arm(state);
        },
        base::TimeDelta::FromSeconds(120));
  }
  // Held jointly with every armed watch, so it lives as long as one is still waiting.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Signed out from the user menu with the profile read-only and the service
// unreachable (503 on the logout route): the sign-in file keeps the protected
// cookie and the service still knows the session, yet the next start does not
// sign in with it, and the user is told once why.
TEST_F(LoginDialogTest, ASignOutHoldsAtTheNextStartWhenTheSignInFileCannotBeEmptied) {
  const std::string password = "pass-2003";
  const std::string cookie = CreateAccount("2003", Account("carol", password, "卡萝"));
  LoadPlugin();
  EXPECT_TRUE(RunLoginDialog([&](HWND dialog) {
    ASSERT_TRUE(UiDriver::Click(dialog, L"check_autologin"));
    UiDriver::FindControl(dialog, L"edit_account")->SetText(L"carol");
    Type(dialog, L"edit_pwd", W(password));
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
  }));
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(Login()->GetPassport()->isLogin);
  const fs::path session = DataRoot() / "lastSession.json";
  const std::string signedIn = ReadTextFile(session);
  // The file must hold the protected cookie before the profile is made read-only; it is compared
  // byte for byte later.
  ASSERT_NE(signedIn.find("enc1:"), std::string::npos);

  // Makes the data root read-only in place; where the mount cannot be made, the test skips.
  std::optional<ScopedReadOnly> readOnly(std::in_place, DataRoot());
  if (!readOnly->ok()) GTEST_SKIP() << MountSkipReason();
  Json::Value offline(Json::objectValue);
  offline["fail"] = 503;
  // From here on the logout route answers 503, so the service keeps the session.
  ASSERT_TRUE(StartAfresh(offline, "/apis/user/logout.action"));
  // Built before the menu click, so the box that the sign-out raises is counted.
  const BoxWatch boxes;
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"personal_menu"));
  ASSERT_TRUE(UiDriver::PumpUntil([] { return UserMenuWindow() != nullptr; }));
  ASSERT_TRUE(UiDriver::Click(UserMenuWindow(), L"btn_logout"));
  // The box comes once the sign-out has tried to empty the file.
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return boxes.count() > 0; }));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(UiDriver::FindControl(MainWindow(), L"btn_login")->IsVisible());
  EXPECT_EQ(boxes.count(), 1);
  EXPECT_EQ(boxes.last(), L"登录信息未能从磁盘清除：磁盘为只读。它已失效，下次启动不会自动登录");
  // The read-only mount kept the signed-in file exactly as it was.
  EXPECT_EQ(ReadTextFile(session), signedIn);
  // Waits for the logout request to reach the simulator instead of reading the log at once.
  const Json::Value logout = sim().WaitForRequests("/apis/user/logout.action");
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(logout[0]["status"].asInt(), 503);
  // The service still takes the cookie.
  EXPECT_EQ(Call(sim().Url("/apis/user/islogin.php?authcookie=" +
                           nvane::url_escape(cookie)))["data"]["uid"]
                .asString(),
            "2003");

  // The next start, still offline for sign-outs and with the file unchanged.
  sim().launcher().ClearRequestLog();
  // Order matters: the plug-in quits while the profile is still read-only, so its settings cannot
  // be saved. Only then is the mount lifted, before the next load.
  plugin_->OnUnload();
  plugin_.reset();
  zl_common_uninit();
  readOnly.reset();
  // Reset so the next start's events are counted from zero.
  loginEvents_ = 0;
  LoadPlugin();
  const PassportRecord* record = Login()->GetPassport();
  // Waits for the start's decision on the stored session: either signed in or the cookie dropped.
  UiDriver::PumpUntil([&] { return record->isLogin || record->authCookie.empty(); });
  EXPECT_FALSE(record->isLogin);
  EXPECT_TRUE(record->authCookie.empty());
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(UiDriver::FindControl(MainWindow(), L"btn_login")->IsVisible());
  EXPECT_EQ(loginEvents_, 0);
  // Not even a session check was made, so the stale cookie is never offered to the service.
  EXPECT_TRUE(sim().Requests("/apis/user/islogin.php").empty());
  // The only word at the next start is about the settings the read-only quit
  // could not keep.
  EXPECT_EQ(boxes.count(), 2);
  EXPECT_EQ(boxes.last(), L"上次退出时，上次登录的账号未能保存：磁盘为只读");
}

// The account the run script prints signs in, and no account made later can
// take one of its sign-in names from it.
TEST_F(LoginDialogTest, TheAccountTheRunScriptPrintsSignsIn) {
  // Each argument is single-quoted for the shell: the script path, the simulator's base URL and
  // its CA file.
  const std::string command = std::string("'") + ZL_SOURCE_DIR + "/scripts/demo-account' '" +
                              sim().Url("") + "' '" + sim().ca_file() + "'";
  std::string printed;
  {
    // With pclose as its deleter, the pipe is closed when the block ends, before the output is
    // parsed.
    const std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), &pclose);
    ASSERT_TRUE(out);
    // Reads in chunks of up to 256 bytes; a longer line simply takes several reads.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out.get())) printed += buffer;
  }
  std::smatch found;
  // The two captures are the printed name and password. On a mismatch the raw output is printed.
  ASSERT_TRUE(std::regex_search(
      printed, found, std::regex(R"re(demo account: name "([^"]+)", password "([^"]+)")re")))
      << printed;
  const std::string name = found[1];
  const std::string password = found[2];
  // Creating another account, id 2701, with the demo name, or with that name plus a mail domain,
  // must be refused with E00409.
  for (const std::string& taken : {name, name + "@example.com"}) {
    Json::Value other = Account(taken, "other-pass", "Other");
    const Json::Value answer = Call(sim().Url("/sim/accounts/2701"), CompactJson(other));
    EXPECT_EQ(answer["code"].asString(), "E00409") << taken;
  }
  LoadPlugin();
  const bool signedIn = RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", W(name));
    Type(dialog, L"edit_pwd", W(password));
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    UiDriver::PumpUntilIdle();
  });
  EXPECT_TRUE(signedIn);
  EXPECT_EQ(loginEvents_, 1);
  const PassportRecord& record = *Login()->GetPassport();
  EXPECT_TRUE(record.isLogin);
  EXPECT_EQ(record.userName, name);
  // The demo password must not appear in clear in any log or file.
  ExpectNowhere(password);
}

TEST_F(LoginDialogTest, RepliesLeaveTheDialogAsTheUserNeedsIt) {
  CreateAccount("2002", Account("bob", "right-pass", "Bob"));
  Json::Value slider = Account("carol", "carol-pass", "Carol");
  slider["sliderRequired"] = true;
  CreateAccount("2003", slider);
  LoadPlugin();

  // Each case starts from a fresh simulator with its own fault. requests counts only what reached
  // the service, so 0 means the dialog refused locally, as with the empty fields and the 54-byte
  // password.
  const struct Case {
    const char* name;
    std::wstring account, password;
    Json::Value fault;     // a rule for the sign-in path, or null
    std::wstring tip;      // shown afterwards ("" none)
    std::size_t requests;  // sign-in requests sent
  } cases[] = {
      {"wrong password", L"bob", L"wrong", Json::Value(), L"帐号或密码错误", 1},
      {"unknown name", L"nobody", L"x", Json::Value(), L"帐号或密码错误", 1},
      {"empty password", L"bob", L"", Json::Value(), L"请输入帐号和密码", 0},
      {"empty account", L"", L"right-pass", Json::Value(), L"请输入帐号和密码", 0},
      {"not JSON", L"bob", L"right-pass", NonJsonRule(), L"", 1},
      {"service refusal", L"bob", L"right-pass", CodeRule("P00108", "帐号已冻结"), L"帐号已冻结",
       1},
      {"verification asked", L"carol", L"carol-pass", Json::Value(), L"请完成登录安全验证！", 1},
      {"54-byte password", L"bob", std::wstring(54, L'p'), Json::Value(), L"密码过长，请重新输入",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called for each case with that case's fault, so the request count checked below covers that
    // case alone.
    ASSERT_TRUE(StartAfresh(c.fault, kLoginPath));
    std::wstring tip;
    bool open = false;
    const bool signedIn = RunLoginDialog([&](HWND dialog) {
      // Empty texts are left untyped, so the box really stays empty.
      if (!c.account.empty()) Type(dialog, L"edit_account", c.account);
      if (!c.password.empty()) Type(dialog, L"edit_pwd", c.password);
      UiDriver::Click(dialog, L"btn_login");
      // The button is disabled while a box is empty: Enter tries anyway.
      if (c.account.empty() || c.password.empty()) {
        UiDriver::Click(dialog, L"edit_pwd");
        UiDriver::PressKey(dialog, VK_RETURN);
      }
      UiDriver::PumpUntilIdle();
      tip = TipOf(dialog);
      // Read inside the handler, while the dialog is still alive.
      open = ::IsWindow(dialog) && ::IsWindowVisible(dialog);
    });
    EXPECT_FALSE(signedIn);
    EXPECT_TRUE(open);
    EXPECT_EQ(tip, c.tip);
    EXPECT_EQ(sim().Requests(kLoginPath).size(), c.requests);
    EXPECT_FALSE(Login()->GetPassport()->isLogin);
  }
  // No case signed in, so no login event was counted.
  EXPECT_EQ(loginEvents_, 0);
  // The service refusal's message reaches the log.
  EXPECT_TRUE(LogHas("login fail: 帐号已冻结"));
}

TEST_F(LoginDialogTest, AStalledReplyLeavesTheDialogUsable) {
  CreateAccount("2004", Account("dave", "dave-pass", "Dave"));
  LoadPlugin();
  Json::Value rule;
  rule["path"] = kLoginPath;
  // With count 1, only the first sign-in request is held, for 12 s.
  rule["latency"] = 12000;
  rule["count"] = 1;
  ASSERT_TRUE(sim().AddFault(rule));
  std::wstring tipAfterStall;
  const bool signedIn = RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"dave");
    Type(dialog, L"edit_pwd", L"dave-pass");
    UiDriver::Click(dialog, L"btn_login");
    // Read straight after the first click: no tip is shown while that reply is outstanding.
    tipAfterStall = TipOf(dialog);
    ASSERT_TRUE(::IsWindow(dialog));
    UiDriver::Click(dialog, L"btn_login");
  });
  EXPECT_TRUE(signedIn);
  EXPECT_EQ(tipAfterStall, L"");
  EXPECT_EQ(Login()->GetPassport()->nickName, "Dave");
  EXPECT_EQ(loginEvents_, 1);
}

// The token of the verification page the browser shows.
std::string TokenOnPage(BrowserControlUI* browser) {
  const std::string url = BrowserDriver::Url(browser);
  // 7 is the length of "?token=", so the rest of the URL is the token. A URL without it gives an
  // empty string.
  const std::size_t at = url.find("?token=");
  return at == std::string::npos ? std::string() : url.substr(at + 7);
}

TEST_F(LoginDialogTest, SliderVerificationLetsTheNextAttemptSignIn) {
  Json::Value slider = Account("erin", "erin-pass", "Erin");
  slider["sliderRequired"] = true;
  CreateAccount("2005", slider);
  LoadPlugin();
  std::vector<std::string> tokens;
  // What the page does for the user: the slide to the gap, then its report.
  const auto slide = [&](BrowserControlUI* browser, const std::string& token, bool check) {
    if (check) {
      const Json::Value puzzle = Call(sim().Url("/sim/verifycenter/tokens/" + token));
      Json::Value move(Json::objectValue);
      move["token"] = token;
      move["x"] = puzzle["data"]["target"].asInt();
      move["duration"] = 400;
      ASSERT_EQ(Call(sim().Url("/apis/verifycenter/check"), CompactJson(move))["code"], "A00000");
    }
    ASSERT_TRUE(BrowserDriver::RunScript(
        browser, "ikavo.closePage({code: 'A00000', token: '" + token + "'});"));
  };
  const auto verifyPage = [&](const std::string& token) {
    return sim().Url("/static/verifycenter/page/native-slide.html?token=" + token);
  };
  const bool signedIn = RunLoginDialog([&](HWND dialog) {
    BrowserControlUI* browser = BrowserOf(dialog);
    ASSERT_NE(browser, nullptr);
    Type(dialog, L"edit_account", L"erin");
    Type(dialog, L"edit_pwd", L"erin-pass");
    UiDriver::Click(dialog, L"btn_login");
    EXPECT_EQ(TipOf(dialog), L"请完成登录安全验证！");
    ASSERT_TRUE(browser->IsVisible());
    // WaitForLoads counts loads since the dialog opened: 1 here, 2 and 3 for the foreign page and
    // the way back, 4 and 5 for the second and third verification.
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    tokens.push_back(TokenOnPage(browser));
    EXPECT_EQ(BrowserDriver::Url(browser), verifyPage(tokens[0]));

    // While the slider is open (it covers the form) nothing is sent.
    UiDriver::FindControl(dialog, L"edit_pwd")->SetFocus();
    UiDriver::PressKey(dialog, VK_RETURN);
    EXPECT_EQ(TipOf(dialog), L"请先完成验证");
    EXPECT_EQ(sim().Requests(kLoginPath).size(), 1u);

    // A page of another origin cannot answer for the slider.
    ASSERT_TRUE(BrowserDriver::FollowLink(
        browser, sim().PlainUrl("/diag/page?type=application%2Fjson&body=%7B%22token%22%3A%22" +
                                tokens[0] + "%22%7D")));
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 2));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    EXPECT_TRUE(browser->IsVisible());
    EXPECT_EQ(sim().Requests(kLoginPath).size(), 1u);
    // Back on the verification page, so the next report comes from its own origin.
    ASSERT_TRUE(BrowserDriver::FollowLink(browser, verifyPage(tokens[0])));
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 3));

    // A report without a good slide: the service refuses the unverified token
    // and a second verification opens in the same dialog.
    slide(browser, tokens[0], false);
    // The refused token opens a second verification, which is load 4.
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 4));
    EXPECT_TRUE(browser->IsVisible());
    tokens.push_back(TokenOnPage(browser));

    // A good slide with a wrong password: the token is spent, the slider
    // closes; the next attempt still carries it and is asked to verify again.
    DuiLib::CControlUI* password = UiDriver::FindControl(dialog, L"edit_pwd");
    password->SetText(L"wrong");
    slide(browser, tokens[1], true);
    // The third request carries tokens[1] and is refused for the wrong password.
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return sim().Requests(kLoginPath).size() == 3; }));
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(TipOf(dialog), L"帐号或密码错误");
    EXPECT_FALSE(browser->IsVisible());
    password->SetText(L"erin-pass");
    UiDriver::Click(dialog, L"btn_login");
    // The fourth request still carries the spent tokens[1], so a third verification opens.
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 5));
    tokens.push_back(TokenOnPage(browser));

    // The good slide signs in.
    slide(browser, tokens[2], true);
    UiDriver::PumpUntil([&] { return !::IsWindow(dialog); });
  });
  EXPECT_TRUE(signedIn);
  EXPECT_EQ(Login()->GetPassport()->nickName, "Erin");
  const Json::Value requests = sim().Requests(kLoginPath);
  ASSERT_EQ(requests.size(), 5u);
  ASSERT_EQ(tokens.size(), 3u);
  // Expected env_token per request: none on the first, then the token from the verification before
  // it. The fourth reuses the spent tokens[1].
  const std::string sent[] = {"", tokens[0], tokens[1], tokens[1], tokens[2]};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i]["query"]["env_token"].asString(), sent[i]);
  }
  // A token is 32 characters, and each verification issues a new one.
  EXPECT_EQ(tokens[0].size(), 32u);
  EXPECT_NE(tokens[0], tokens[1]);
  EXPECT_NE(tokens[1], tokens[2]);
  EXPECT_TRUE(LogHas("login verify ok"));
  // Only the test's own control requests name a token.
  for (const std::string& token : tokens) {
    for (const std::string& line : Logs())
      if (line.find(token) != std::string::npos) {
        // A log line that names a token must be one of the test's own /sim/verifycenter/tokens/
        // lookups.
        EXPECT_NE(line.find("/sim/verifycenter/tokens/"), std::string::npos) << line;
      }
  }
}

TEST_F(LoginDialogTest, ReturnOnTheFocusedLoginButtonSendsOneRequest) {
  CreateAccount("2007", Account("gina", "gina-pass", "Gina"));
  LoadPlugin();
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"gina");
    Type(dialog, L"edit_pwd", L"nope");
    // Focus is on the button, not on the password box, so Return must be handled once by the
    // button.
    UiDriver::FindControl(dialog, L"btn_login")->SetFocus();
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(TipOf(dialog), L"帐号或密码错误");
  });
  EXPECT_EQ(sim().Requests(kLoginPath).size(), 1u);
}

// The second of two Returns, or of two clicks on "登录", made while the
// sign-in request is out (the simulator holds it) is dropped, not sent as a
// second sign-in once the refusal comes; a Return after the reply signs in
// again.
TEST_F(LoginDialogTest, InputWhileTheSignInIsOutIsDropped) {
  CreateAccount("2008", Account("hana", "hana-pass", "Hana"));
  LoadPlugin();
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"hana");
    Type(dialog, L"edit_pwd", L"nope");
    ExpectOneRequestForTwoInputs(dialog, kLoginPath, L"edit_pwd", L"btn_login", L"帐号或密码错误");
    // After the refusal has come, a new Return in the password box is accepted and the count
    // reaches 2.
    ASSERT_TRUE(UiDriver::Click(dialog, L"edit_pwd"));
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    EXPECT_EQ(sim().Requests(kLoginPath).size(), 2u);
  });
}

TEST_F(LoginDialogTest, ThreeWrongPasswordsAskForTheSlider) {
  CreateAccount("2006", Account("frank", "frank-pass", "Frank"));
  LoadPlugin();
  std::vector<std::wstring> tips;
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"frank");
    Type(dialog, L"edit_pwd", L"nope");
    // Four tries with the same wrong password. The first three get the wrong-password tip, and the
    // fourth is asked for the slider.
    for (int i = 0; i < 4; ++i) {
      UiDriver::Click(dialog, L"btn_login");
      tips.push_back(TipOf(dialog));
    }
  });
  EXPECT_EQ(tips, std::vector<std::wstring>({L"帐号或密码错误", L"帐号或密码错误",
                                             L"帐号或密码错误", L"请完成登录安全验证！"}));
}

TEST(RememberedAccountsTest, FileContentsAndANewSignIn) {
  // Each case loads the file, or nothing, remembers signIn at now and saves; written lists the
  // saved file in order. For example, x:1, y:3, z:2 plus w at 9 drops x, the oldest, and writes w
  // first, giving w:9,y:3,z:2.
  const struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    const char* signIn;
    int64_t now;
    const char* written;  // "name:timestamp,..." in file order
  } cases[] = {
      {"no file", nullptr, "a", 50, "a:50"},
      {"known name keeps the order", R"([{"name":"a","timestamp":10},{"name":"b","timestamp":20}])",
       "a", 30, "b:20,a:30"},
      {"fourth name drops the oldest",
       R"([{"name":"x","timestamp":1},{"name":"y","timestamp":3},{"name":"z","timestamp":2}])", "w",
       9, "w:9,y:3,z:2"},
      {"equal times drop the first",
       R"([{"name":"p","timestamp":5},{"name":"q","timestamp":5},{"name":"r","timestamp":5}])", "s",
       9, "s:9,q:5,r:5"},
      {"five entries keep the newest three",
       R"([{"name":"a","timestamp":1},{"name":"b","timestamp":2},{"name":"c","timestamp":3},)"
       R"({"name":"d","timestamp":4},{"name":"e","timestamp":5}])",
       "f", 9, "f:9,e:5,d:4"},
      {"five entries and a known name keep three",
       R"([{"name":"a","timestamp":1},{"name":"b","timestamp":2},{"name":"c","timestamp":3},)"
       R"({"name":"d","timestamp":4},{"name":"e","timestamp":5}])",
       "b", 9, "e:5,d:4,b:9"},
      {"unusable entries skipped",
       R"([1,"x",{"name":""},{"timestamp":4},{"name":"m"},{"name":"n","timestamp":"7"},)"
       R"({"name":"o","timestamp":1e30},{"name":"p","timestamp":-3}])",
       "q", 9, "q:9,o:0,p:0"},
      {"not JSON", "{broken", "a", 9, "a:9"},
      {"not an array", R"({"name":"a"})", "b", 9, "b:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case, so a .bad file from one case cannot show up in the next.
    zl::test::TempDir dir;
    const fs::path file = dir.path() / "accountList.json";
    if (c.file) zl::test::WriteTextFile(file, c.file);
    // Unusable entries are skipped on load. Per the table, out-of-range times such as 1e30 and -3
    // are kept with 0.
    std::list<RememberedAccount> accounts = load_remembered_accounts(W(file.string()));
    // Per the table, equal times drop the earliest in file order: p, q, r all at 5 plus s give
    // s:9,q:5,r:5.
    remember_account(accounts, c.signIn, c.now);
    ASSERT_TRUE(save_remembered_accounts(W(file.string()), accounts));

    Json::Value root;
    ASSERT_TRUE(os::ParseJson(zl::test::ReadTextFile(file), &root));
    std::string written;
    for (const Json::Value& item : root)
      written += (written.empty() ? "" : ",") + item["name"].asString() + ":" +
                 std::to_string(item["timestamp"].asUInt64());
    EXPECT_EQ(written, c.written);
    // Tab-indented, as the file has always been written.
    EXPECT_NE(zl::test::ReadTextFile(file).find("\n\t{"), std::string::npos);
    // A damaged file is kept aside.
    const bool damaged = c.file && (c.file[0] != '[');
    EXPECT_EQ(fs::exists(dir.path() / "accountList.json.bad"), damaged);
  }
}

TEST_F(LoginDialogTest, ThePopUpChoosesANameAndForgetsRows) {
  fs::create_directories(DataRoot());
  // Written before the plug-in loads, so the list it reads holds both names.
  zl::test::WriteTextFile(DataRoot() / "accountList.json",
                          R"([{"name":"old1","timestamp":5},{"name":"新2","timestamp":9}])");
  LoadPlugin();
  const fs::path file = DataRoot() / "accountList.json";
  // Reads the shown names row by row from the pop-up's list; an absent list gives none.
  const auto names = [] {
    DuiLib::CListUI* list =
        dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(AccountListWindow(), L"list"));
    std::vector<std::wstring> shown;
    for (int i = 0; list && i < list->GetCount(); ++i)
      shown.push_back(UiDriver::FindControl(AccountListWindow(), L"list")
                          ->GetManager()
                          ->FindSubControlByName(list->GetItemAt(i), L"name")
                          ->GetText());
    return shown;
  };
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_pwd", L"typed");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return AccountListWindow() != nullptr; }));
    HWND popup = AccountListWindow();
    // Newest first, under the account box.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"新2", L"old1"}));
    // The expected top-left corner is one pixel below the account box's bottom, in screen
    // coordinates.
    POINT below{UiDriver::FindControl(dialog, L"edit_account")->GetPos().left,
                UiDriver::FindControl(dialog, L"edit_account")->GetPos().bottom + 1};
    ::ClientToScreen(dialog, &below);
    RECT at;
    ::GetWindowRect(popup, &at);
    EXPECT_EQ(at.left, below.x);
    EXPECT_EQ(at.top, below.y);

    // The first row's delete button forgets "新2" and keeps the pop-up open.
    ASSERT_TRUE(UiDriver::Click(popup, L"btn_del"));
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(::IsWindow(popup));
    EXPECT_EQ(names(), std::vector<std::wstring>{L"old1"});
    // The deletion is written at once: the file loses the forgotten name and keeps the other one.
    EXPECT_EQ(zl::test::ReadTextFile(file).find("新2"), std::string::npos);
    EXPECT_NE(zl::test::ReadTextFile(file).find("old1"), std::string::npos);

    // Choosing a row fills the account box only and closes the pop-up.
    ASSERT_TRUE(UiDriver::Click(popup, L"name"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(popup); }));
    EXPECT_EQ(UiDriver::FindControl(dialog, L"edit_account")->GetText(), L"old1");
    EXPECT_EQ(UiDriver::FindControl(dialog, L"edit_pwd")->GetText(), L"typed");

    // Escape closes the pop-up and changes nothing.
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return AccountListWindow() != nullptr; }));
    popup = AccountListWindow();
    // Escape closes the pop-up without choosing, so the account box keeps its earlier text.
    ASSERT_TRUE(UiDriver::PressKey(popup, VK_ESCAPE));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(popup); }));
    EXPECT_EQ(UiDriver::FindControl(dialog, L"edit_account")->GetText(), L"old1");
    EXPECT_NE(zl::test::ReadTextFile(file).find("old1"), std::string::npos);

    // Deleting the last row leaves an empty array.
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return AccountListWindow() != nullptr; }));
    ASSERT_TRUE(UiDriver::Click(AccountListWindow(), L"btn_del"));
    UiDriver::PumpUntilIdle();
    Json::Value root;
    ASSERT_TRUE(os::ParseJson(zl::test::ReadTextFile(file), &root));
    EXPECT_TRUE(root.isArray());
    // The file stays a JSON array, now with no entries.
    EXPECT_EQ(root.size(), 0u);
  });
}

// Forgetting a name in the pop-up on a full, then a read-only profile: the
// row stays, the file keeps the list, and each cause is told once.
TEST_F(LoginDialogTest, AForgottenNameThatCannotBeWrittenStaysAndIsToldOnce) {
  fs::create_directories(DataRoot());
  const fs::path file = DataRoot() / "accountList.json";
  zl::test::WriteTextFile(file, R"([{"name":"old1","timestamp":5},{"name":"新2","timestamp":9}])");
  LoadPlugin();
  // The same 8 MiB tmpfs as in the sign-in test; where mounting fails, the test skips.
  ScopedTmpfs disk(DataRoot(), 8 << 20, true);
  if (!disk.ok()) GTEST_SKIP() << MountSkipReason();
  const std::string kept = ReadTextFile(file);
  const auto shown = [] {
    std::vector<std::wstring> names;
    auto* list =
        dynamic_cast<DuiLib::CListUI*>(UiDriver::FindControl(AccountListWindow(), L"list"));
    for (int i = 0; list && i < list->GetCount(); ++i)
      names.push_back(
          list->GetManager()->FindSubControlByName(list->GetItemAt(i), L"name")->GetText());
    return names;
  };
  // Newest first, as the pop-up shows them.
  const std::vector<std::wstring> both{L"新2", L"old1"};
  struct Road {
    const char* name;
    bool full;  // else read-only
    const wchar_t* told;
  };
  for (const Road& road : {Road{"full", true, L"登录帐号记录未能保存：磁盘空间不足"},
                           Road{"read-only", false, L"登录帐号记录未能保存：磁盘为只读"}}) {
    SCOPED_TRACE(road.name);
    std::optional<ScopedReadOnly> readOnly;
    ASSERT_TRUE(TroubleDisk(road.full, &disk, DataRoot(), readOnly)) << MountSkipReason();
    const BoxWatch boxes;
    RunLoginDialog([&](HWND dialog) {
      // Twice: the second failure of the same cause says nothing.
      for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
        ASSERT_TRUE(UiDriver::PumpUntil([] { return AccountListWindow() != nullptr; }));
        const HWND popup = AccountListWindow();
        ASSERT_EQ(shown(), both);
        ASSERT_TRUE(UiDriver::Click(popup, L"btn_del"));
        // The row stays (the box comes once the click has returned).
        EXPECT_EQ(shown(), both);
        EXPECT_EQ(ReadTextFile(file), kept);
        // Only the first attempt raises a box, so only then is there one to wait for.
        if (attempt == 0) {
          EXPECT_TRUE(UiDriver::PumpUntil([&] { return boxes.count() > 0; }));
        }
        UiDriver::PumpUntilIdle();
        // The pop-up may already be closed; Escape is pressed only while it is open.
        if (::IsWindow(popup)) UiDriver::PressKey(popup, VK_ESCAPE);
        ASSERT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(popup); }));
      }
      // Opened again, the pop-up shows what the file keeps.
      ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
      ASSERT_TRUE(UiDriver::PumpUntil([] { return AccountListWindow() != nullptr; }));
      EXPECT_EQ(shown(), both);
      UiDriver::PressKey(AccountListWindow(), VK_ESCAPE);
      UiDriver::PumpUntilIdle();
    });
    UiDriver::PumpUntilIdle();
    // One box over both attempts: the repeated cause said nothing.
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last(), road.told);
    if (road.full) disk.Free();
  }
}

// Run with the leak checker: a refused pop-up is freed by its caller.
TEST_F(LoginDialogTest, APopUpThatCannotBeMadeLeavesTheDialogAsItWas) {
  // Links the skin group without wnd_account_list.xml, so creating the pop-up fails.
  zl::test::LinkSkinGroupWithout(temp_.path() / "skin" / "ZLMain", "ZLMain",
                                 "wnd_account_list.xml");
  fs::create_directories(DataRoot());
  zl::test::WriteTextFile(DataRoot() / "accountList.json", R"([{"name":"old1","timestamp":5}])");
  LoadPlugin();
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"typed");
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(AccountListWindow(), nullptr);
    // The typed account text is untouched, and the file still lists the remembered name.
    EXPECT_EQ(UiDriver::FindControl(dialog, L"edit_account")->GetText(), L"typed");
  });
  EXPECT_NE(zl::test::ReadTextFile(DataRoot() / "accountList.json").find("old1"),
            std::string::npos);
}

// Run with the address checker: the pop-up reaches the login page weakly.
TEST_F(LoginDialogTest, APopUpThatOutlivesTheDialogTouchesNothingOfIt) {
  fs::create_directories(DataRoot());
  zl::test::WriteTextFile(DataRoot() / "accountList.json",
                          R"([{"name":"old1","timestamp":5},{"name":"old2","timestamp":4}])");
  LoadPlugin();
  HWND popup = nullptr;
  RunLoginDialog([&](HWND dialog) {
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_account"));
    ASSERT_TRUE(UiDriver::PumpUntil([] { return AccountListWindow() != nullptr; }));
    popup = AccountListWindow();
    // Closes the dialog with result 2 while its pop-up is still open.
    UiDriver::Close(dialog, 2);
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }));
  });
  // If the pop-up closed with its dialog, there is nothing left to test.
  if (!::IsWindow(popup)) GTEST_SKIP() << "the pop-up went with its dialog";
  // Delete, and then choose, act on the pop-up after its dialog is gone. The choose click runs
  // only if the delete left the pop-up open.
  ASSERT_TRUE(UiDriver::Click(popup, L"btn_del"));
  UiDriver::PumpUntilIdle();
  if (::IsWindow(popup)) {
    ASSERT_TRUE(UiDriver::Click(popup, L"name"));
  }
  UiDriver::PumpUntilIdle();
}

TEST_F(LoginDialogTest, TheServiceDecryptsEveryPasswordThatFitsOneBlock) {
  // Only the common layer is initialised; no plug-in is loaded, and encrypt_password is called
  // directly.
  zl_common_init();
  fixed_info_record().clientId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  // Kept for the damaged-key cases at the end.
  const std::string key =
      GetSharedObject<ZLPersistConfig>("ZLPersistConfig")->GetFixedString("account", "publicKey");
  // A 64-byte block leaves 64 − 11 = 53 bytes of message under PKCS #1 v1.5 padding, so 53 bytes
  // pass and 54 are too long. Chinese characters count three bytes each in UTF-8.
  const struct Case {
    const char* name;
    std::string password;
    PasswordCipherError error;
  } cases[] = {
      {"ASCII", "plain-Ascii_123", PasswordCipherError::kNone},
      {"Chinese", "中文密码，测试", PasswordCipherError::kNone},
      {"53 bytes", std::string(53, 'x'), PasswordCipherError::kNone},
      {"54 bytes", std::string(54, 'x'), PasswordCipherError::kTooLong},
      {"17 Chinese characters (51 bytes) and 3 more", "中文中文中文中文中文中文中文中文中文abc",
       PasswordCipherError::kTooLong},
  };
  int uid = 2200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++uid);
    // Each case gets its own account, so the service can check exactly this password.
    CreateAccount(id, Account("u" + id, c.password, "N"));
    PasswordCipherError error = PasswordCipherError::kNone;
    const std::string block = encrypt_password(c.password, &error);
    EXPECT_EQ(error, c.error);
    // A refused password yields an empty block and no request.
    if (c.error != PasswordCipherError::kNone) {
      EXPECT_TRUE(block.empty());
      continue;
    }
    EXPECT_EQ(block.size(), 64u);
    std::string encoded;
    base::Base64Encode(block, &encoded);
    // The block is sent to the sign-in route as base64, URL-escaped. A00000 with the right uid
    // shows the service decrypted it.
    const Json::Value answer = Call(sim().Url(
        std::string(kLoginPath) + "?agenttype=82&textKey=1&device_id=d&KC005=d_7&email=u" + id +
        "&passwd=" + nvane::url_escape(encoded)));
    EXPECT_EQ(answer["code"].asString(), "A00000");
    EXPECT_EQ(answer["data"]["userinfo"]["uid"].asString(), id);
  }
  // RSA PKCS #1 v1.5 is randomised: the same password never gives the same block.
  EXPECT_NE(encrypt_password("same"), encrypt_password("same"));
  // An empty key, one that is too short, one cut at 100 characters and another cut-short text must
  // each give an empty result and kBadKey.
  for (const std::string& damaged : {std::string(), std::string("AAAA"), key.substr(0, 100),
                                     std::string("MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAJ93vDq/")}) {
    PasswordCipherError error = PasswordCipherError::kNone;
    EXPECT_TRUE(encrypt_password_with_key(damaged, "x", &error).empty());
    EXPECT_EQ(error, PasswordCipherError::kBadKey);
  }
}

TEST_F(LoginDialogTest, AnUnreadableKeySendsNothing) {
  // Damages the key in the fixed configuration before the plug-in loads it.
  const fs::path config = temp_.path() / "data" / "fixedConfig.json";
  std::string text = zl::test::ReadTextFile(config);
  const std::size_t at = text.find("MFww");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, "XXXX");
  zl::test::WriteTextFile(config, text);
  CreateAccount("2301", Account("kim", "kim-pass", "Kim"));
  LoadPlugin();
  std::wstring tip;
  RunLoginDialog([&](HWND dialog) {
    Type(dialog, L"edit_account", L"kim");
    Type(dialog, L"edit_pwd", L"kim-pass");
    UiDriver::Click(dialog, L"btn_login");
    tip = TipOf(dialog);
  });
  EXPECT_EQ(tip, L"登录暂不可用，请稍后重试");
  // Nothing is sent when the key cannot be read.
  EXPECT_EQ(sim().Requests(kLoginPath).size(), 0u);
  EXPECT_TRUE(LogHas("the sign-in key is unreadable"));
}

TEST_F(LoginDialogTest, ALateIsLoginReplyLeavesTheDialogsAccountWhole) {
  const std::string oldCookie = CreateAccount("2401", Account("old", "old-pass", "Old"));
  CreateAccount("2402", Account("new", "new-pass", "New"));
  Json::Value rule;
  rule["path"] = "/apis/user/islogin.php";
  rule["latency"] = 3000;
  // Without a count, every session check is held for 3 s.
  ASSERT_TRUE(sim().AddFault(rule));

  // The remembered cookie is being checked when the user signs in with
  // another account; the answer comes after the sign-in.
  LoadPlugin();
  // The old account's cookie is planted as if it were remembered. It is checked inside the
  // handler, so that answer is still outstanding during the new sign-in.
  Login()->GetPassport()->authCookie = oldCookie;
  EXPECT_TRUE(RunLoginDialog([&](HWND dialog) {
    Login()->CheckIsLogin();
    Type(dialog, L"edit_account", L"new");
    Type(dialog, L"edit_pwd", L"new-pass");
    UiDriver::Click(dialog, L"btn_login");
  }));
  ASSERT_EQ(sim().WaitForRequests("/apis/user/islogin.php").size(), 1u);
  // 3.5 s outlasts the 3 s latency, so the late answer has arrived.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(3500));
  const PassportRecord& record = *Login()->GetPassport();
  EXPECT_EQ(record.userId, "2402");
  EXPECT_EQ(record.nickName, "New");
  EXPECT_EQ(
      Call(sim().Url("/apis/user/islogin.php?authcookie=" + record.authCookie))["data"]["uid"],
      "2402");
  EXPECT_EQ(loginEvents_, 1);

  // A sign-out before the answer stays a sign-out.
  Login()->CheckIsLogin();
  Login()->Logout();
  ASSERT_EQ(sim().WaitForRequests("/apis/user/islogin.php", 2).size(), 2u);
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(3500));
  EXPECT_FALSE(Login()->GetPassport()->isLogin);
  EXPECT_TRUE(Login()->GetPassport()->userId.empty());
  EXPECT_EQ(loginEvents_, 2);
}

// The key dialog, opened as the user does: the user menu's "partner_login"
// once the upload plug-in has put the signed-in user into ZLPassportInfo.
class PartnerLoginTest : public LoginDialogTest {
 protected:
  void SetUp() override {
    LoginDialogTest::SetUp();
    // A partner user is signed in before each test. Its cookie is kept for the checks that it
    // leaks nowhere.
    cookie_ = SignInPartnerUser();
  }

  // Puts a recorder of its address first on PATH as xdg-open (until the
  // test ends); the file it writes.
  fs::path RecordOpenedLinks() {
    const fs::path bin = temp_.path() / "fakebin";
    const fs::path opened = temp_.path() / "opened.txt";
    // The script writes its first argument, with no newline, to the file named by ZL_TEST_OPENED.
    zl::test::WriteTextFile(bin / "xdg-open",
                            "#!/bin/sh\nprintf '%s' \"$1\" > \"$ZL_TEST_OPENED\"\n");
    // owner_all gives the owner read, write and execute, which the script needs in order to run.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The old PATH is saved for TearDown.
    path_ = getenv("PATH");
    // Prepended, so this xdg-open is found before any other.
    setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
    setenv("ZL_TEST_OPENED", opened.c_str(), 1);
    return opened;
  }
  void TearDown() override {
    // Restores PATH only when RecordOpenedLinks saved it.
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    LoginDialogTest::TearDown();
  }

  std::string cookie_;
  std::string path_;
};

TEST_F(PartnerLoginTest, TheNicksTooltipHidesWhenTheUserMenuOpens) {
  const HWND main = MainWindow();
  const auto tooltip = [main] {
    return DuiLib::HeadlessBackend::Current()->GetWindowToolTip(main);
  };
  ASSERT_TRUE(UiDriver::Hover(main, L"personal_menu"));
  // Hovering shows the nick as the window's tooltip.
  EXPECT_EQ(tooltip(), L"Pat");
  ASSERT_TRUE(UiDriver::Click(main, L"personal_menu"));
  ASSERT_TRUE(UiDriver::PumpUntil([] { return UserMenuWindow() != nullptr; }));
  // Opening the user menu clears that tooltip.
  EXPECT_EQ(tooltip(), L"");
  UiDriver::Close(UserMenuWindow(), IDCANCEL);
}

TEST_F(PartnerLoginTest, TabMarksTheFocusedCheckBoxLinkAndButton) {
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    // The mark: a dark line one pixel inside the control's left edge.
    const auto marked = [dialog](const wchar_t* name) {
      UiDriver::PumpUntilIdle();
      const RECT at = UiDriver::FindControl(dialog, name)->GetPos();
      const auto surface = DuiLib::HeadlessBackend::Current()->GetSurface(dialog);
      // The pixel one to the right of the left edge, at half height, must be 0xFF333333; a window
      // with no surface counts as unmarked.
      return surface && surface->pixel(at.left + 1, (at.top + at.bottom) / 2) == 0xFF333333u;
    };
    ASSERT_TRUE(UiDriver::Click(dialog, L"edit_secret"));
    for (const wchar_t* name : {L"check_remember", L"btn_mail", L"btn_submit"}) {
      SCOPED_TRACE(base::WideToUTF8(name));
      EXPECT_FALSE(marked(name));
      DuiLib::CControlUI* control = UiDriver::FindControl(dialog, name);
      // Up to six Tabs from the secret box; by then the control must have focus.
      for (int tabs = 0; tabs < 6 && !control->IsFocused(); ++tabs)
        ASSERT_TRUE(UiDriver::PressKey(dialog, VK_TAB));
      ASSERT_TRUE(control->IsFocused());
      EXPECT_TRUE(marked(name));
    }
    // A mouse press ends the marks.
    ASSERT_TRUE(UiDriver::Click(dialog, L"edit_key"));
    // Focus set by code after the mouse press shows no mark.
    UiDriver::FindControl(dialog, L"btn_submit")->SetFocus();
    EXPECT_FALSE(marked(L"btn_submit"));
  }));
}

TEST_F(PartnerLoginTest, RefusalsShowATipAndWriteNothing) {
  const ZLPassportInfo& info = passport_info_record();
  const struct Case {
    const char* name;
    std::wstring key, secret;
    Json::Value fault;
    std::wstring tip;
    std::size_t requests;
  } cases[] = {
      {"empty key", L"", L"s3cret-of-pat", Json::Value(), L"Appkey或Appsecret不能为空", 0},
      {"empty secret", L"patkey", L"", Json::Value(), L"Appkey或Appsecret不能为空", 0},
      {"wrong secret", L"patkey", L"guess", Json::Value(), L"Appkey或Appsecret错误，请重试", 1},
      {"unknown key", L"nokey", L"s3cret-of-pat", Json::Value(), L"Appkey或Appsecret错误，请重试",
       1},
      {"not JSON", L"patkey", L"s3cret-of-pat", NonJsonRule(), L"验证失败，请重试", 1},
      {"escaped msg", L"patkey", L"s3cret-of-pat", CodeRule("A21000", "\\u670d\\u52a1\\u5fd9"),
       L"服务忙", 1},
      {"another user's application", L"otherkey", L"s3cret-of-other", Json::Value(),
       L"UID与Appkey不匹配", 1},
  };
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(StartAfresh(c.fault, kAuthorizePath));
      UiDriver::FindControl(dialog, L"edit_key")->SetText(c.key);
      UiDriver::FindControl(dialog, L"edit_secret")->SetText(c.secret);
      ASSERT_TRUE(UiDriver::Click(dialog, L"btn_submit"));
      EXPECT_EQ(TipOf(dialog), c.tip);
      EXPECT_TRUE(::IsWindow(dialog));
      EXPECT_EQ(sim().Requests(kAuthorizePath).size(), c.requests);
      // After every case the submit button's tag is back at 0.
      EXPECT_EQ(UiDriver::FindControl(dialog, L"btn_submit")->GetTag(), 0u);
    }
    sim().ClearFaults();
    // Esc closes without writing, even with a good key typed.
    UiDriver::FindControl(dialog, L"edit_key")->SetText(L"patkey");
    UiDriver::FindControl(dialog, L"edit_secret")->SetText(L"s3cret-of-pat");
    UiDriver::FindControl(dialog, L"edit_key")->SetFocus();
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_ESCAPE));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }));
  }));
  // Nothing from any case, nor the Esc, reached the passport info.
  EXPECT_TRUE(info.accessToken.empty());
  EXPECT_TRUE(info.partnerName.empty());
  EXPECT_EQ(info.tokenExpire.load(), 0);
  EXPECT_FALSE(info.partnerAutoLogin.load());
}

TEST_F(PartnerLoginTest, EnterAuthorisesOnceAndTheTokenListsTheUsersVideos) {
  Json::Value video(Json::objectValue);
  video["uid"] = "2501";
  video["fileName"] = "第一个视频";
  ASSERT_EQ(Call(sim().Url("/sim/videos/pv1"), CompactJson(video))["code"], "A00000");
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    Type(dialog, L"edit_key", L"patkey");
    ASSERT_TRUE(UiDriver::Click(dialog, L"check_remember"));
    Type(dialog, L"edit_secret", L"s3cret-of-pat");
    // Return in the secret box: the key-down and the character the window
    // layer sends after it make one request.
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }));
  }));
  const Json::Value requests = sim().Requests(kAuthorizePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["query"]["src"].asString(), "pca");
  EXPECT_EQ(requests[0]["query"]["client_id"].asString(), "patkey");

  const ZLPassportInfo& info = passport_info_record();
  EXPECT_EQ(info.partnerName, "Pat的应用");
  EXPECT_TRUE(info.partnerAutoLogin.load());
  // The expiry lies 3600 s after a time between before and now.
  EXPECT_GE(info.tokenExpire.load(), before + 3600);
  EXPECT_LE(info.tokenExpire.load(), static_cast<int64_t>(std::time(nullptr)) + 3600);
  // Listing the uploader's videos with the new token proves that the token is accepted.
  const Json::Value list =
      Call(sim().Url("/api/ugc/videoListForUgc?uid=2501&page_size=10&page=1&"
                     "access_token=" +
                     info.accessToken));
  ASSERT_EQ(list["code"].asString(), "A00000");
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["fileName"].asString(), "第一个视频");

  // Neither the secret nor the token reaches a log line or a file in clear.
  for (const std::string& secret : {std::string("s3cret-of-pat"), info.accessToken, cookie_})
    ExpectNowhere(secret);
}

TEST_F(PartnerLoginTest, ReturnOnAFocusedButtonActsOnce) {
  const fs::path opened = RecordOpenedLinks();
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    UiDriver::FindControl(dialog, L"edit_key")->SetText(L"patkey");
    UiDriver::FindControl(dialog, L"edit_secret")->SetText(L"s3cret-of-pat");
    // The site's link opens the site and submits nothing.
    UiDriver::FindControl(dialog, L"btn_mail")->SetFocus();
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    // The site link opened through the recording xdg-open, and nothing was submitted.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return fs::exists(opened); }));
    UiDriver::PumpUntilIdle();
    EXPECT_TRUE(sim().Requests(kAuthorizePath).empty());
    ASSERT_TRUE(::IsWindow(dialog));
    // "授 权" sends one request, also when the key is refused and the dialog
    // stays open for another try.
    UiDriver::FindControl(dialog, L"btn_submit")->SetFocus();
    UiDriver::FindControl(dialog, L"edit_secret")->SetText(L"guess");
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    EXPECT_EQ(TipOf(dialog), L"Appkey或Appsecret错误，请重试");
    EXPECT_EQ(sim().Requests(kAuthorizePath).size(), 1u);
    UiDriver::FindControl(dialog, L"edit_secret")->SetText(L"s3cret-of-pat");
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(dialog); }));
  }));
  EXPECT_EQ(sim().Requests(kAuthorizePath).size(), 2u);
  EXPECT_EQ(passport_info_record().partnerName, "Pat的应用");
}

// As in the login dialog: a second Return, or click on "授 权", made while
// the authorise request is out is dropped; a Return after the reply sends
// the next request.
TEST_F(PartnerLoginTest, InputWhileTheAuthoriseIsOutIsDropped) {
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    Type(dialog, L"edit_key", L"patkey");
    Type(dialog, L"edit_secret", L"guess");
    ExpectOneRequestForTwoInputs(dialog, kAuthorizePath, L"edit_secret", L"btn_submit",
                                 L"Appkey或Appsecret错误，请重试");
    ASSERT_TRUE(UiDriver::Click(dialog, L"edit_secret"));
    ASSERT_TRUE(UiDriver::PressKey(dialog, VK_RETURN));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return sim().Requests(kAuthorizePath).size() == 2; }));
  }));
}

TEST_F(PartnerLoginTest, TheSiteButtonOpensTheOpenPlatformSignedIn) {
  const fs::path opened = RecordOpenedLinks();
  ASSERT_TRUE(RunPartnerDialog([&](HWND dialog) {
    ASSERT_TRUE(UiDriver::Click(dialog, L"btn_mail"));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return fs::exists(opened); }));
    EXPECT_TRUE(::IsWindow(dialog));
  }));
  const std::string link = zl::test::ReadTextFile(opened);
  // The link must point to the local simulator origin and must not carry the session cookie.
  ASSERT_EQ(link.rfind("http://127.0.0.1:", 0), 0u) << link;
  EXPECT_EQ(link.find(cookie_), std::string::npos);

  // A browser following the one-time link arrives at the site signed in.
  const fs::path body = temp_.path() / "site.html";
  // curl follows up to three redirects, trusts the simulator's CA, keeps cookies in a jar and
  // writes the final page to body.
  const std::string command = "curl -sS -L --max-redirs 3 --cacert '" + sim().ca_file() + "' -c '" +
                              (temp_.path() / "jar").string() + "' -o '" + body.string() + "' '" +
                              link + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_NE(zl::test::ReadTextFile(body).find("已登录：Pat"), std::string::npos)
      << zl::test::ReadTextFile(body);
  // One one-time cookie was generated, with the configured open-platform site as its callback.
  const Json::Value logins = sim().Requests("/apis/reglogin/generate_tauthcookie.action");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["query"]["cb_url"].asString(),
            GetSharedObject<ZLPersistConfig>("ZLPersistConfig")
                ->GetFixedString("service", "OpenPlatformSite"));
}

TEST_F(LoginDialogTest, EachOtherAccountButtonOpensItsServicesPage) {
  LoadPlugin();
  const struct {
    const wchar_t* button;
    const char* type;
  } buttons[] = {
      {L"btnQQ", "4"},    {L"btnSina", "2"}, {L"btnWeixin", "29"},
      {L"btnBaidu", "1"}, {L"btnMi", "30"},
  };
  RunLoginDialog([&](HWND dialog) {
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.type);
      // Cleared for each button, so the request check sees that button's request only.
      sim().launcher().ClearRequestLog();
      bool shown = false;
      UiDriver::WhenWindow(ThirdPartyWindow, [&](HWND window) {
        BrowserControlUI* browser = BrowserOf(window);
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
        // The other-account page is shown when its body holds the expected authorisation text.
        shown = BrowserDriver::BodyText(browser).find("授权") != std::string::npos;
        EXPECT_EQ(BrowserDriver::Url(browser).rfind("https://", 0), 0u);
        UiDriver::Click(window, L"btn_close");
      });
      // Returns once the other-account window has closed.
      ASSERT_TRUE(UiDriver::Click(dialog, b.button));
      EXPECT_TRUE(shown);
      EXPECT_TRUE(::IsWindow(dialog));
      const Json::Value requests = sim().Requests("/apis/thirdparty/login.action");
      ASSERT_EQ(requests.size(), 1u);
      const Json::Value& query = requests[0]["query"];
      EXPECT_EQ(query["type"].asString(), b.type);
      EXPECT_EQ(query["agenttype"].asString(), "2");
      EXPECT_EQ(query["isapp"].asString(), "0");
      EXPECT_EQ(query["device_id"].asString(), fixed_info_record().clientId);
      // app_version must start with "linux-", and its last four characters must be "_sp0".
      const std::string system = query["app_version"].asString();
      EXPECT_EQ(system.rfind("linux-", 0), 0u) << system;
      EXPECT_EQ(system.substr(system.size() - 4), "_sp0") << system;
    }
  });
  EXPECT_FALSE(Login()->GetPassport()->isLogin);
}

TEST_F(LoginDialogTest, AnOtherAccountSignsInWhenItsServiceConfirms) {
  LoadPlugin();
  std::vector<bool> loginOpen;
  const bool signedIn = RunLoginDialog([&](HWND dialog) {
    // Cancel first, then confirm, both in the same login dialog.
    for (const std::string answer : {"cancel", "confirm"}) {
      SCOPED_TRACE(answer);
      UiDriver::WhenWindow(ThirdPartyWindow, [&](HWND window) {
        BrowserControlUI* browser = BrowserOf(window);
        ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
        // The user clicks the other service's link.
        std::string html;
        ASSERT_TRUE(BrowserDriver::RunScript(browser, "document.body.innerHTML", &html));
        // Finds the link by its id in the page body and follows its href on the simulator.
        const std::string anchor = "id=\"" + answer + "\" href=\"";
        const std::size_t at = html.find(anchor);
        ASSERT_NE(at, std::string::npos) << html;
        const std::size_t from = at + anchor.size();
        // The href runs from the end of the anchor text to the next double quote.
        const std::string href = html.substr(from, html.find('"', from) - from);
        ASSERT_TRUE(BrowserDriver::FollowLink(browser, sim().Url(href)));
        EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(window); }));
      });
      ASSERT_TRUE(UiDriver::Click(dialog, L"btnQQ"));
      UiDriver::PumpUntilIdle();
      loginOpen.push_back(::IsWindow(dialog) && ::IsWindowVisible(dialog));
    }
  });
  // Cancel closes the other-account window only; confirming closes both.
  EXPECT_EQ(loginOpen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(signedIn);
  EXPECT_EQ(loginEvents_, 1);
  const PassportRecord& record = *Login()->GetPassport();
  EXPECT_TRUE(record.isLogin);
  EXPECT_EQ(record.userId, "tp401");
  EXPECT_EQ(record.nickName, "QQ用户");
  // No phone: the e-mail address stands in.
  EXPECT_EQ(record.bindAccount, "tp4_user@example.com");
  EXPECT_EQ(record.userName, "tp4_user@example.com");
  EXPECT_EQ(
      Call(sim().Url("/apis/user/islogin.php?authcookie=" + record.authCookie))["data"]["uid"],
      "tp401");
  EXPECT_EQ(UiDriver::FindControl(MainWindow(), L"personal_menu")->GetText(), L"QQ用户");
  // The cancel left the refusal's code in the log.
  EXPECT_TRUE(LogHas("partner login fail, code: P00700"));
  // Not remembered: no "check_autologin" reply came first.
  JsonFileStore session;
  ASSERT_TRUE(session.load(W((DataRoot() / "lastSession.json").string())));
  EXPECT_EQ(session.getValue("", "authCookie"), nullptr);
  EXPECT_FALSE(LogHas(record.authCookie));
}

TEST_F(LoginDialogTest, TheOtherAccountWindowHintsAtASlowPageUntilItHasLoaded) {
  Json::Value slow;
  slow["path"] = "/apis/thirdparty/login.action";
  // An 8 s latency, long enough for the slow-page hint to appear.
  slow["latency"] = 8000;
  ASSERT_TRUE(sim().AddFault(slow));
  LoadPlugin();
  RunLoginDialog([&](HWND dialog) {
    UiDriver::WhenWindow(ThirdPartyWindow, [&](HWND window) {
      DuiLib::CControlUI* tip = UiDriver::FindControl(window, L"tip");
      ASSERT_NE(tip, nullptr);
      BrowserControlUI* browser = BrowserOf(window);
      EXPECT_TRUE(
          UiDriver::PumpUntil([&] { return tip->IsVisible(); }, base::TimeDelta::FromSeconds(30)));
      EXPECT_EQ(tip->GetText(), L"页面加载较慢，请稍候……");
      ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1, base::TimeDelta::FromSeconds(60)));
      EXPECT_FALSE(tip->IsVisible());
      UiDriver::Click(window, L"btn_close");
    });
    ASSERT_TRUE(UiDriver::Click(dialog, L"btnMi"));
    EXPECT_TRUE(::IsWindow(dialog));
  });
}

// Runs the UI loop until a timer set now, half a second longer than the
// dialog's tip stays by itself, has fired: timers due earlier have fired by then.
bool PumpPastTipTime(HWND dialog) {
  const auto* tip = dynamic_cast<CFloatTooltipUI*>(UiDriver::FindControl(dialog, L"tip_float"));
  if (!tip) return false;
  bool fired = false;
  // A one-shot timer (G_SOURCE_REMOVE) at the tip's delay plus 500 ms; with a delay of 3000 ms it
  // fires at 3500 ms.
  const guint timer = g_timeout_add(
      static_cast<guint>(tip->GetDelay() + 500),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  // If PumpUntil gives up first, the source is removed, so the callback never writes to fired
  // after this frame is gone.
  if (!UiDriver::PumpUntil([&] { return fired; })) g_source_remove(timer);
  return fired;
}

// Without the browser library no page can show: the dialogs say so and stay
// usable. The verification cannot show again in the dialog's life (the
// control keeps its failed window), so the reason stays until another tip.
TEST_F(LoginDialogTest, WithoutTheBrowserLibraryTheDialogsSayThePageCannotShow) {
  // Removing the library file before the plug-in loads keeps any page from showing.
  fs::remove(temp_.path() / "bin" / "libwebvane.so");
  Json::Value slider = Account("hana", "hana-pass", "Hana");
  slider["sliderRequired"] = true;
  CreateAccount("2008", slider);
  LoadPlugin();
  RunLoginDialog([&](HWND dialog) {
    BrowserControlUI* browser = BrowserOf(dialog);
    Type(dialog, L"edit_account", L"hana");
    Type(dialog, L"edit_pwd", L"hana-pass");
    for (size_t attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE(attempt);
      ASSERT_TRUE(UiDriver::Click(dialog, L"btn_login"));
      // The verification browser hides again as soon as it fails.
      EXPECT_TRUE(UiDriver::PumpUntil([&] { return !browser->IsVisible(); }));
      EXPECT_EQ(TipOf(dialog), L"验证页面无法显示，请稍后重试");
      // The reason stays while nothing else is said: still shown once a timer
      // set after it, longer than the tip's own time, has fired.
      ASSERT_TRUE(PumpPastTipTime(dialog));
      EXPECT_EQ(TipOf(dialog), L"验证页面无法显示，请稍后重试");
      // Each attempt reaches the service: nothing waits for a slider.
      EXPECT_EQ(sim().Requests(kLoginPath).size(), attempt);
    }
    UiDriver::WhenWindow(ThirdPartyWindow, [&](HWND window) {
      DuiLib::CControlUI* tip = UiDriver::FindControl(window, L"tip");
      ASSERT_NE(tip, nullptr);
      // The other-account window shows its cannot-open hint instead of a page.
      EXPECT_TRUE(UiDriver::PumpUntil([&] { return tip->IsVisible(); }));
      EXPECT_EQ(tip->GetText(), L"页面无法打开，请关闭后重试");
      UiDriver::Click(window, L"btn_close");
    });
    ASSERT_TRUE(UiDriver::Click(dialog, L"btnMi"));
  });
}

}  // namespace
