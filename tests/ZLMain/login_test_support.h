// The login dialogs against the simulator: the main plug-in with its window,
// the shipped skins and the browser library beside a temporary program
// folder, log capture, and small helpers for both window backends.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/ZLPlugin.h"
#include "platform/fundo/message_loop.h"
#include "platform/skindo/window/win_defs.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

class BrowserControlUI;

namespace zl::test::login {

inline constexpr char kLoginPath[] = "/apis/reglogin/pc_login.action";
inline constexpr char kAuthorizePath[] = "/api/Movix/authorize";

struct PluginDeleter {
  void operator()(IPlugin* plugin) const { plugin->DestoryPluginEntry(); }
};
using PluginPtr = std::unique_ptr<IPlugin, PluginDeleter>;

// Log lines of every thread since the fixture's set-up.
bool LogHas(const std::string& text);
std::vector<std::string> Logs();
std::wstring W(const std::string& text);
// A JSON request to the simulator through the blocking client; the answer.
Json::Value Call(const std::string& url, const std::string& body = "");
std::string CompactJson(const Json::Value& value);

HWND MainWindow();
HWND LoginWindow();
HWND PartnerWindow();
HWND AccountListWindow();
HWND ThirdPartyWindow();
HWND UserMenuWindow();
// The shown text of "tip_float", empty while it is hidden.
std::wstring TipOf(HWND window);
BrowserControlUI* BrowserOf(HWND window);
// Clicks the edit box and types into it.
void Type(HWND window, const wchar_t* edit, const std::wstring& text);
// Fault rules for a service path (the path is added where they are used).
Json::Value NonJsonRule();
Json::Value CodeRule(const char* code, const char* msg);

class LoginDialogTest : public SimulatorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The main plug-in with its window; "Login" events are counted.
  void LoadPlugin();
  IMainLogin* Login();
  // A new account; its sign-in cookie.
  std::string CreateAccount(const std::string& uid, const Json::Value& fields);
  static Json::Value Account(const std::string& name, const std::string& password,
                             const std::string& nickname);
  // The application-data root, also before the environment is up.
  static std::filesystem::path DataRoot();
  // Opens the login dialog, runs `action` in it, and answers what
  // ShowLoginDialog answered.
  bool RunLoginDialog(const std::function<void(HWND)>& action);
  // Empties the simulator's request log and fault rules, then adds `fault`
  // (unless null) for `path`; false when the rule was refused.
  bool StartAfresh(const Json::Value& fault, const char* path);
  // A request to `path` that the simulator holds for 1.5 s before its answer:
  // runs `first` on the UI thread (which then waits in that request, made at
  // once or from a message `first` posted) and, once the simulator holds the
  // request, `during` on another thread, as a desktop's input arrives
  // meanwhile. The request log is emptied first. Answers whether `during`
  // ran before the answer was sent.
  bool InputDuringAHeldRequest(const char* path, const std::function<void()>& first,
                               const std::function<void()>& during);
  // Return twice, then two clicks on `button`, each second one made while the
  // request for `path` is out (after a click on `field`): each pair sends one
  // request, whose refusal shows `refusal`.
  void ExpectOneRequestForTwoInputs(HWND dialog, const char* path, const wchar_t* field,
                                    const wchar_t* button, const std::wstring& refusal);
  // A secret in no log line and in no file of the user's data and settings.
  static void ExpectNowhere(const std::string& secret);
  // Loads the plug-in with "pat" (uid 2501) signed in; the simulator knows
  // his application "patkey" (secret "s3cret-of-pat", "Pat的应用") and
  // "otherkey" of another user. Pat's cookie.
  std::string SignInPartnerUser();
  // Opens the key dialog from the user menu and runs `action` in it (Esc
  // closes it if still open); whether the dialog was there.
  bool RunPartnerDialog(const std::function<void(HWND)>& action);

  base::MessageLoopForUI loop_;
  TempDir temp_;
  PluginPtr plugin_;
  int loginEvents_ = 0;
};

}  // namespace zl::test::login
