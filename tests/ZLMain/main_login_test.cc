/*
 * Tests the JSON settings store and the remembered sign-in against the simulator's account
 * service. The JsonFileStore tests cover section and key addressing with dotted names, lenient
 * parsing, loading that stops at a 0xFF byte, and hostile files that are set aside unless they
 * still parse to an object. MainLoginTest installs the client in a temporary program folder and
 * registers an event center whose "Login" subscriber records the passport's isLogin at each event.
 * Each test then writes lastSession.json, creates MainLogin, calls CheckIsLogin and pumps the UI
 * loop. It checks the recorded states, the passport record, the rewritten file and the requests
 * the simulator logged.
 */
#include "ZLMain/MainLogin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/JsonFileStore.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/values.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "platform/os/protect.h"
#include "tests/support/hostile_files.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;

namespace {

TEST(JsonFileStoreTest, SectionAndKeyAddressNestedMembers) {
  JsonFileStore store;
  // The text has trailing commas after 3 and after the inner object, and parse still accepts it.
  ASSERT_TRUE(store.parse(R"({"userId": "top", "data": {"uid": "inner", "n": 3,},})"));
  EXPECT_EQ(store.getString("", "userId"), "top");
  EXPECT_EQ(store.getString("data", "uid"), "inner");
  // A member that is not a string answers the default, just as a missing one does.
  EXPECT_EQ(store.getString("data", "n", "dflt"), "dflt");  // not a string
  EXPECT_EQ(store.getString("data", "missing", "dflt"), "dflt");
  EXPECT_EQ(store.getValue("nothing", "uid"), nullptr);
  // A dotted section creates nested objects, so the same path split differently still reaches the
  // value: section "a" with key "b.c" reads what section "a.b", key "c" wrote.
  store.setString("a.b", "c", "deep");
  EXPECT_EQ(store.getString("a", "b.c"), "deep");

  // An array, a bare string, truncated text and empty input all fail, and each failure empties the
  // store, so the earlier userId is gone as well.
  for (const char* bad : {"[1, 2]", "\"text\"", "{broken", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(store.parse(bad));
    EXPECT_EQ(store.getValue("", "userId"), nullptr);
  }
}

TEST(JsonFileStoreTest, FileRoundTripStopsAtByteFF) {
  zl::test::TempDir dir;
  const std::wstring path = base::UTF8ToWide((dir.path() / "s.json").string());
  JsonFileStore store;
  // No file exists yet, so load fails; clear then starts from an empty object before the first
  // save.
  EXPECT_FALSE(store.load(path));
  store.clear();
  store.setString("", "k", "v");
  ASSERT_TRUE(store.save(path));
  JsonFileStore again;
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.getString("", "k"), "v");

  // Everything from the 0xFF byte on is ignored, so the object before it loads and reads back "w".
  std::ofstream(dir.path() / "s.json", std::ios::binary) << "{\"k\": \"w\"}\xFFgarbage";
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.getString("", "k"), "w");
}

TEST(JsonFileStoreTest, HostileFilesLoadNothingAndAreSetAsideUnlessTheyAreObjects) {
  zl::test::TempDir dir;
  const fs::path file = dir.path() / "lastSession.json";
  const std::wstring path = base::UTF8ToWide(file.string());
  const zl::test::HostileShape shape{R"({"userId": @N, "authCookie": [@N]})",
                                     R"({"userId": 5, "nickName": [], "authCookie": {}})"};
  for (const zl::test::HostileCase& hostile : zl::test::HostileCases()) {
    SCOPED_TRACE(hostile.name);
    zl::test::PlantHostile(file, hostile.kind, shape);
    std::error_code ignored;
    fs::remove_all(file.string() + ".bad", ignored);
    JsonFileStore store;
    // Only these three kinds still parse to an object, so only they load. Their fields have the
    // wrong types, so userId still answers "none". Every other kind fails to load, and the file is
    // expected to be set aside exactly in that case.
    const bool object = hostile.kind == zl::test::Hostile::kInteger2p64 ||
                        hostile.kind == zl::test::Hostile::kFloat1e19 ||
                        hostile.kind == zl::test::Hostile::kWrongTypes;
    EXPECT_EQ(store.load(path), object);
    EXPECT_EQ(store.getString("", "userId", "none"), "none");
    EXPECT_EQ(zl::test::SetAside(file), !object);
    // Whatever the hostile file did, a fresh value must save over the same path and load back.
    store.setString("", "userId", "u");
    ASSERT_TRUE(store.save(path));
    EXPECT_TRUE(store.load(path));
    EXPECT_EQ(store.getString("", "userId"), "u");
  }
}

// MainLogin against the simulator's account service.
class MainLoginTest : public zl::test::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    // The shipped client files go into the temporary bin folder before common init runs.
    InstallClientAt(program_dir());
    zl_common_init();
    // The center is registered in the share-data registry under "MainEventCenter". The subscriber
    // appends login_'s isLogin at each "Login" event, or false while no MainLogin exists, so
    // login_states_ lists the states in firing order.
    getShareDataManager()->Register("MainEventCenter", static_cast<IMainEventCenter*>(&events_));
    events_.Subscribe("Login", base::Callback<void(int)>([this](int) {
                        login_states_.push_back(login_ ? login_->GetPassport()->isLogin : false);
                      }));
  }
  void TearDown() override {
    // The teardown runs in reverse of SetUp: the MainLogin goes before the common services are
    // uninitialised.
    login_.reset();
    zl_common_uninit();
    SimulatorTest::TearDown();
  }

  fs::path program_dir() const { return temp_.path() / "bin"; }
  fs::path session_file() const {
    // The session file sits directly under the application-data root.
    return fs::path(base::WideToUTF8(get_app_data_root_path())) / "lastSession.json";
  }

  // A new account on the simulator; its sign-in cookie.
  std::string CreateAccount(const std::string& uid) {
    // Asks the simulator to create account `uid` with an unverified phone; the reply's
    // data.authcookie is returned. A failed send or parse is only recorded by EXPECT, and the test
    // goes on.
    std::unique_ptr<nvane::Task> task(nvane::GetNetvaneFactory()->GetSyncClient()->CreateTask(
        sim().Url("/sim/accounts/" + uid), {}));
    task->SetBody(R"({"nickname": "Nick )" + uid + R"(", "phoneVerified": false})");
    EXPECT_TRUE(nvane::GetNetvaneFactory()->GetSyncClient()->Send(task.get()));
    auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
    JsonFileStore reply;
    EXPECT_TRUE(answer && reply.parse(answer->GetString()));
    return reply.getString("data", "authcookie");
  }

  // Stale userId, bind account and nickname let a test see which fields a confirmed check
  // replaces; userName "typed-name" is expected to survive it.
  void WriteSession(const std::string& cookie_as_stored) {
    JsonFileStore store;
    store.setString("", "userId", "old-id");
    store.setString("", "authCookie", cookie_as_stored);
    store.setString("", "bindAccount", "old@example.com");
    store.setString("", "nickName", "Old");
    store.setString("", "userName", "typed-name");
    ASSERT_TRUE(store.save(base::UTF8ToWide(session_file().string())));
  }

  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = zl::test::kWaitCeiling) {
    // WaitUntil polls `done` and pumps the UI loop between polls, so answers posted back to the UI
    // thread are handled while waiting.
    return zl::test::WaitUntil(done, timeout, [this] { loop_.RunUntilIdle(); });
  }

  base::MessageLoopForUI loop_;
  zl::test::TempDir temp_;
  MainEventCenter events_;
  std::unique_ptr<MainLogin> login_;
  std::vector<bool> login_states_;
};

TEST_F(MainLoginTest, ConfirmedRememberedSignInFiresLoginAndKeepsCookieProtected) {
  const std::string cookie = CreateAccount("1001");
  std::string stored;
  // The cookie is written protected, in the form the client itself saves.
  ASSERT_TRUE(os::ProtectData(cookie, &stored));
  WriteSession(stored);

  login_ = MainLogin::Create();
  PassportRecord* record = login_->GetPassport();
  EXPECT_FALSE(record->isLogin);
  // Create reads the file and unprotects the cookie, but isLogin stays false until the service
  // confirms it.
  EXPECT_EQ(record->authCookie, cookie);

  // One islogin request is sent; its answer fires "Login" once, with isLogin true.
  login_->CheckIsLogin();
  ASSERT_TRUE(RunUntil([&] { return !login_states_.empty(); }));
  EXPECT_EQ(login_states_, std::vector<bool>({true}));
  EXPECT_EQ(record->userId, "1001");
  EXPECT_EQ(record->nickName, "Nick 1001");
  // No verified phone: the e-mail address is shown.
  EXPECT_EQ(record->bindAccount, "user1001@example.com");
  EXPECT_EQ(record->userName, "typed-name");
  // With no owner window, ShowLoginDialog answers true once the user is signed in.
  EXPECT_TRUE(login_->ShowLoginDialog(nullptr));

  JsonFileStore file;
  ASSERT_TRUE(file.load(base::UTF8ToWide(session_file().string())));
  EXPECT_EQ(file.getString("", "userId"), "1001");
  EXPECT_EQ(file.getString("", "nickName"), "Nick 1001");
  EXPECT_EQ(file.getString("", "userName"), "typed-name");
  const std::string saved = file.getString("", "authCookie");
  // The rewritten file holds the cookie only in protected form; unprotecting it with the "signin"
  // purpose gives back the clear cookie.
  EXPECT_TRUE(os::IsProtectedData(saved));
  EXPECT_EQ(saved.find(cookie), std::string::npos);
  std::string clear;
  ASSERT_TRUE(os::UnprotectData(saved, &clear, "signin"));
  EXPECT_EQ(clear, cookie);

  const Json::Value requests = sim().Requests("/apis/user/islogin.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["query"]["agenttype"].asString(), "82");
  EXPECT_EQ(requests[0]["query"]["hid"].asString(), "1");
}

TEST_F(MainLoginTest, OldClearTextCookieIsReadAndARejectionChangesNothing) {
  // A cookie that is not in protected form is taken as clear text, exactly as stored.
  WriteSession("not-a-session");
  login_ = MainLogin::Create();
  PassportRecord* record = login_->GetPassport();
  EXPECT_EQ(record->authCookie, "not-a-session");
  login_->CheckIsLogin();
  // The test waits for the request to arrive, then pumps for half a second so that a late answer
  // would have been handled. The rejection fires no event and leaves the old fields.
  ASSERT_EQ(sim().WaitForRequests("/apis/user/islogin.php").size(), 1u);
  RunUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(login_states_.empty());
  EXPECT_FALSE(record->isLogin);
  EXPECT_EQ(record->userId, "old-id");
  EXPECT_EQ(record->nickName, "Old");
}

TEST_F(MainLoginTest, NoRememberedCookieSendsNothing) {
  login_ = MainLogin::Create();
  login_->CheckIsLogin();
  // Pumping for 300 ms gives any request time to appear; none is sent because there is no cookie.
  RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(sim().Requests("/apis/user/islogin.php").size(), 0u);
  EXPECT_TRUE(login_states_.empty());
}

TEST_F(MainLoginTest, LogoutEndsTheSessionAndEmptiesTheFile) {
  const std::string cookie = CreateAccount("1002");
  WriteSession(cookie);
  login_ = MainLogin::Create();
  login_->CheckIsLogin();
  ASSERT_TRUE(RunUntil([&] { return login_states_.size() == 1; }));

  // Logout fires "Login" with false before any pumping, so that event is synchronous; the file
  // then loses its authCookie member.
  login_->Logout();
  EXPECT_EQ(login_states_, std::vector<bool>({true, false}));
  EXPECT_FALSE(login_->GetPassport()->isLogin);
  EXPECT_TRUE(login_->GetPassport()->authCookie.empty());
  JsonFileStore file;
  ASSERT_TRUE(file.load(base::UTF8ToWide(session_file().string())));
  const base::Value* cookie_value = file.getValue("", "authCookie");
  EXPECT_EQ(cookie_value, nullptr);

  // The service accepted the signature and ended the session.
  ASSERT_EQ(sim().WaitForRequests("/apis/user/logout.action").size(), 1u);
  std::string stored;
  // The ended cookie is stored again. A new check sends the second islogin request in all, but no
  // event follows, which shows the service really ended the session.
  ASSERT_TRUE(os::ProtectData(cookie, &stored, "signin"));
  WriteSession(stored);
  login_ = MainLogin::Create();
  login_states_.clear();
  login_->CheckIsLogin();
  ASSERT_EQ(sim().WaitForRequests("/apis/user/islogin.php", 2).size(), 2u);
  RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(login_states_.empty());
}

TEST_F(MainLoginTest, NonJsonAnswersAreRetriedAndStopWithTheObject) {
  const std::string cookie = CreateAccount("1003");
  WriteSession(cookie);
  // The first two islogin answers are not JSON.
  Json::Value rule;
  rule["path"] = "/apis/user/islogin.php";
  rule["nonJson"] = true;
  rule["count"] = 2;
  ASSERT_TRUE(sim().AddFault(rule));
  login_ = MainLogin::Create();
  login_->CheckIsLogin();
  // Two retries a second apart, then the real answer signs in.
  ASSERT_TRUE(RunUntil([&] { return !login_states_.empty(); }));
  // One original request plus two retries makes 3.
  EXPECT_EQ(sim().Requests("/apis/user/islogin.php").size(), 3u);

  // A retry pending when the object goes never runs.
  rule["count"] = -1;
  ASSERT_TRUE(sim().AddFault(rule));
  login_ = MainLogin::Create();
  login_->CheckIsLogin();
  // Four requests so far: three from the first object, plus the new object's first check, whose
  // answer leaves a retry pending.
  ASSERT_EQ(sim().WaitForRequests("/apis/user/islogin.php", 4).size(), 4u);
  RunUntil([] { return false; }, std::chrono::milliseconds(300));
  // The object is destroyed with its retry pending. The pause of 1.5 s is longer than the
  // one-second retry gap, so a fifth request would have arrived by then.
  login_.reset();
  RunUntil([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(sim().Requests("/apis/user/islogin.php").size(), 4u);
}

}  // namespace
