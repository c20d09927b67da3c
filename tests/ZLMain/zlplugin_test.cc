/*
 * Tests the ZLMain plug-in from its exported entry point to its main window. CreatePlugin
 * registers shared services by name in the process-wide registry, and the tests reach the plug-in
 * through those entries; OnUnload and the object's destruction remove them again. The load tests
 * install a client under a temporary "bin" folder, with the simulator answering the start ping.
 * The window tests also link the shipped skins beside that folder, then drive the main page with
 * messages, clicks, tray changes, event firings and launch texts. The updater-parameter and
 * start-type helpers are tested on their own, without a window.
 */
#include "ZLMain/ZLPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/Page/PageHostWnd.h"
#include "ZLMain/UpdaterStart.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/base64.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/kestrix/service_manager.h"
#include "platform/os/paths.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/option.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "platform/skindo/window/headless_backend.h"
#include "platform/skindo/window/win_defs.h"
#include "platform/skindo/window/window_api.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"
#include "tests/support/wait.h"

// Declared here so the tests call the library's exported entry point directly; its address also
// locates the library's folder for the framework load below.
extern "C" IPlugin* CreatePlugin(const char* name);

namespace fs = std::filesystem;

namespace {

struct PluginDeleter {
  // Whenever a PluginPtr goes out of scope or is reset, the object is ended through its own
  // DestoryPluginEntry, never by delete.
  void operator()(IPlugin* plugin) const { plugin->DestoryPluginEntry(); }
};
using PluginPtr = std::unique_ptr<IPlugin, PluginDeleter>;

TEST(ZLPluginTest, CreatePluginAnswersOnlyItsExactName) {
  // Declared first, the loop outlives every plug-in object of the test.
  base::MessageLoopForUI loop;
  // Matching is exact and case-sensitive: other case, a trailing space, another plug-in's name, an
  // empty string and null all give nullptr, and none of them registers MainLogin.
  for (const char* name : {"zlmain", "ZLMAIN", "ZLMain ", "ZLUpload", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreatePlugin(name), nullptr);
  }
  EXPECT_EQ(CreatePlugin(nullptr), nullptr);
  EXPECT_EQ(getShareDataManager()->Get("MainLogin"), nullptr);

  PluginPtr first(CreatePlugin("ZLMain"));
  ASSERT_TRUE(first);
  void* login = getShareDataManager()->Get("MainLogin");
  EXPECT_NE(login, nullptr);
  // A successful creation registers all four services, MainLogin included.
  for (const char* service : {"MainEventCenter", "MainOperation", "MainThread"})
    EXPECT_NE(getShareDataManager()->Get(service), nullptr) << service;
  // A second object is its own; the registry keeps the first entries.
  PluginPtr second(CreatePlugin("ZLMain"));
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(getShareDataManager()->Get("MainLogin"), login);
  EXPECT_STREQ(first->GetName(), "ZLMain");

  // The lower-case "iplugin" and "ithis" answer like "IPlugin", always with the object itself; any
  // other name, the empty one included, gives null.
  for (const char* name : {"IPlugin", "iplugin", "IPluginWithUI", "ithis"})
    EXPECT_EQ(first->QueryInterface(name), static_cast<void*>(first.get())) << name;
  for (const char* name : {"IUnknown", "IPluginHost", ""})
    EXPECT_EQ(first->QueryInterface(name), nullptr) << name;
}

TEST(ZLPluginTest, UpdaterParametersNameTheProductUnlessATextStandsAlone) {
  const struct {
    const wchar_t* text;
    bool flag;
    const wchar_t* parameters;
  } cases[] = {
      {L"", false, L"vo,,KVUploader"},
      {L"", true, L"vo,,KVUploader"},
      {L"a b", true, L"vo,,KVUploader,,a b"},
      {L"FORCEUPDATE KVUploader", false, L"FORCEUPDATE KVUploader"},
  };
  // The rows expect the product suffix "vo,,KVUploader" for an empty text with either flag, and
  // the text appended after ",," when the flag is set. With the flag clear, a text is returned
  // alone, as the forced-update text is that the updater receives in KeysTrayAndForcedUpdate.
  for (const auto& c : cases)
    EXPECT_EQ(UpdaterParameters(c.text, c.flag), c.parameters) << base::WideToUTF8(c.text);
}

TEST(ZLPluginTest, StartTypeIsTheThirdPieceOfTheFirstPart) {
  struct Case {
    const wchar_t* text;
    int type;
  };
  // Only the first non-empty "&"-separated part counts. It splits on "=", skipping empty pieces,
  // and the third piece's leading digits give the type. "a==b===12x" gives pieces a, b, 12x and so
  // 12, while "a=b=c=4" has the third piece c and gives 0, as does a missing third piece.
  for (const Case& c : {Case{L"", 0}, Case{L"key=value", 0}, Case{L"a=b=7", 7},
                        Case{L"a==b===12x&c=d=9", 12}, Case{L"&&a=b=3&", 3}, Case{L"a=b=x5", 0},
                        Case{L"a=b=c=4", 0}, Case{L"=a=b=42", 42}, Case{L"--upload=W10=", 0}}) {
    SCOPED_TRACE(base::WideToUTF8(c.text));
    EXPECT_EQ(StartTypeOf(c.text), c.type);
  }
}

TEST(ZLPluginTest, OnlyTheLaunchTextAttributeIsKept) {
  base::MessageLoopForUI loop;
  PluginPtr plugin(CreatePlugin("ZLMain"));
  auto* zl = static_cast<ZLPlugin*>(plugin.get());
  // Only the exact upper-case key is kept; the lower-case key and other keys leave launch_text
  // unchanged, and an empty value clears it.
  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"a=b=5");
  plugin->SetAttribute(L"plugin_cmdline_key", L"other");
  plugin->SetAttribute(L"SOMETHING", L"x");
  EXPECT_EQ(zl->launch_text(), L"a=b=5");
  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"");
  EXPECT_EQ(zl->launch_text(), L"");
  // Unload, then destruction: each service goes once (the sanitizer watches).
  plugin->OnUnload();
  plugin->OnUnload();
}

// Loading through the framework with a simulator for the start ping.
class ZLPluginLoadTest : public zl::test::SimulatorTest {
 protected:
  // The client is installed before zl_common_init; TearDown undoes these steps in reverse, uninit
  // before the base tear-down.
  void SetUp() override {
    SimulatorTest::SetUp();
    // No skin folder beside this program folder: "main.xml" cannot be found.
    InstallClientAt(temp_.path() / "bin");
    zl_common_init();
  }
  void TearDown() override {
    zl_common_uninit();
    SimulatorTest::TearDown();
  }

  // Members are built before SetUp, so the UI loop already exists when the common environment
  // starts.
  base::MessageLoopForUI loop_;
  zl::test::TempDir temp_;
};

TEST_F(ZLPluginLoadTest, MainWindowThatCannotBeMadeFailsLoadWithOneFailPing) {
  // The library comes from the folder that holds it, as the host loads it.
  const fs::path library_dir =
      fs::path(base::WideToUTF8(os::ModulePath(reinterpret_cast<const void*>(&CreatePlugin))))
          .parent_path();
  os::SetProgramDirForTesting(base::UTF8ToWide(library_dir.string()));
  CPluginDefaultHost host;
  scoped_pluginptr plugin = KObjectCreator::GetServiceManager()->LoadPlugin("ZLMain", &host, 0);
  os::SetProgramDirForTesting(base::UTF8ToWide((temp_.path() / "bin").string()));
  ASSERT_TRUE(plugin);

  // Two parts: the start type is read from the first alone, so the ping reports 2.
  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"s=t=2&x=y=3");
  // Without main.xml the window cannot be made, so OnLoad fails yet still sends exactly one start
  // ping.
  EXPECT_FALSE(plugin->OnLoad());
  const Json::Value pings = sim().WaitForRequests("/b");
  ASSERT_EQ(pings.size(), 1u);
  const Json::Value& query = pings[0]["query"];
  EXPECT_EQ(query["t"].asString(), "3");
  EXPECT_EQ(query["r"].asString(), "1");
  EXPECT_EQ(query["result"].asString(), "fail");
  EXPECT_EQ(query["starttype"].asString(), "2");
  // "td" appears in the successful load's ping in the window test below, but not here.
  EXPECT_FALSE(query.isMember("td"));
  // The services stay registered after a failed load.
  EXPECT_NE(getShareDataManager()->Get("MainOperation"), nullptr);
  // Released here, before TearDown's zl_common_uninit.
  plugin.reset();
}

}  // namespace

namespace {

// The shipped skins beside the program folder: the main window can be made.
class ZLPluginWindowTest : public ZLPluginLoadTest {
 protected:
  void SetUp() override {
    // The links are made before the base SetUp, so the skin folder already sits beside "bin" when
    // the client is installed and the common environment starts.
    fs::create_directories(temp_.path() / "skin");
    fs::create_directory_symlink(fs::path(ZL_STAGE_DIR) / "skin" / "ZLMain",
                                 temp_.path() / "skin" / "ZLMain");
    ZLPluginLoadTest::SetUp();
  }
};

TEST_F(ZLPluginWindowTest, LoadMakesTheMainWindowAndFollowsTheSignIn) {
  PluginPtr plugin(CreatePlugin("ZLMain"));
  // An empty launch text gives start type 0 in the ping.
  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"");
  ASSERT_TRUE(plugin->OnLoad());
  const Json::Value pings = sim().WaitForRequests("/b");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0]["query"]["result"].asString(), "ok");
  EXPECT_EQ(pings[0]["query"]["starttype"].asString(), "0");
  EXPECT_TRUE(pings[0]["query"].isMember("td"));
  // MainWnd holds the main window's handle, which MainWindow() below reads.
  EXPECT_NE(getShareDataManager()->Get("MainWnd"), nullptr);

  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  auto* page = dynamic_cast<PageHostWnd*>(operation->GetPage(L"main.xml"));
  ASSERT_NE(page, nullptr);
  // None of the other plug-ins is built beside this test: each pointer stays empty.
  for (const char* name : {"ZLUpload", "ZLTranscode", "ZLMV"}) EXPECT_FALSE(page->has_plugin(name));

  // A later command line reaches the page.
  plugin->OnCommandLine(L"--myvideo=[]");
  EXPECT_EQ(page->launch_text(), L"--myvideo=[]");

  // A sign-in reaches the page's copy of the record.
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  // The passport is changed in place; the page's copy is checked after the "Login" event, which
  // carries the change to it.
  login->GetPassport()->isLogin = true;
  login->GetPassport()->nickName = "Nick";
  GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 0);
  EXPECT_TRUE(page->passport().isLogin);
  EXPECT_EQ(page->passport().nickName, "Nick");

  // Closing the main window quits the loop with 0.
  EXPECT_FALSE(page->HandleMessage(WM_CLOSE, 0, 0));
  EXPECT_TRUE(is_application_quiting());
  EXPECT_EQ(get_application_exit_code(), 0);
  loop_.Run();
  plugin->OnUnload();
}

}  // namespace

namespace {

struct FakeUploadPanel : IUploadPanel {
  bool AddFile(const std::wstring& path) override {
    files.push_back(path);
    return true;
  }
  std::vector<std::wstring> files;
};
struct FakeMakerPanel : IMakerPanel {
  void AddFiles(const std::vector<std::wstring>& images, const std::wstring& page) override {
    calls.push_back(images);
    pages.push_back(page);
  }
  std::vector<std::vector<std::wstring>> calls;
  std::vector<std::wstring> pages;
};
struct FakeTranscodePanel : ITranscodePanel {
  bool AddFile(const std::wstring& path) override {
    files.push_back(path);
    return true;
  }
  std::vector<std::wstring> files;
};

// Builds "--command=" plus the Base64 of a JSON array of {"path": ...} objects; the comma goes in
// only once the text holds more than "[". For paths a and b, the JSON is
// [{"path":"a"},{"path":"b"}].
std::wstring LaunchSwitch(const char* command, const std::vector<fs::path>& paths) {
  std::string json = "[";
  for (const fs::path& path : paths)
    json += std::string(json.size() > 1 ? "," : "") + "{\"path\":\"" + path.string() + "\"}";
  // Base64 keeps the JSON's quotes through the command-line split.
  std::string encoded;
  base::Base64Encode(json + "]", &encoded);
  return base::UTF8ToWide(std::string("--") + command + "=" + encoded);
}

TEST_F(ZLPluginWindowTest, LaunchCommandsReachThePanelsEachOnce) {
  FakeUploadPanel upload;
  FakeMakerPanel maker;
  FakeTranscodePanel transcode;
  // The fake panels are registered before the plug-in exists; each records every call it gets.
  getShareDataManager()->Register("UploadPanel", static_cast<IUploadPanel*>(&upload));
  getShareDataManager()->Register("MakerPanel", static_cast<IMakerPanel*>(&maker));
  getShareDataManager()->Register("TranscodePanel", static_cast<ITranscodePanel*>(&transcode));
  const fs::path video = temp_.path() / "a.mp4";
  const fs::path image = temp_.path() / "b.jpg";
  std::ofstream(video) << "v";
  std::ofstream(image) << "i";

  PluginPtr plugin(CreatePlugin("ZLMain"));
  // The launch command runs once the window is up.
  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", LaunchSwitch("upload", {video}).c_str());
  ASSERT_TRUE(plugin->OnLoad());
  // Two quick later starts: each keeps its own command and paths.
  plugin->OnCommandLine(LaunchSwitch("mv", {video, image, temp_.path() / "gone.jpg"}).c_str());
  // Of the two transcode paths, only the existing video reaches the panel.
  plugin->OnCommandLine(LaunchSwitch("transcode", {temp_.path() / "gone.mp4", video}).c_str());
  // An empty list reaches none of the three fakes.
  plugin->OnCommandLine(L"--myvideo=[]");
  // The panels are only reached once the loop runs, so the checks come after RunUntilIdle.
  loop_.RunUntilIdle();

  EXPECT_EQ(upload.files, std::vector<std::wstring>({video.wstring()}));
  // Exactly one call, with the page name "page_mv.xml", for the mv command.
  ASSERT_EQ(maker.calls.size(), 1u);
  EXPECT_EQ(maker.calls[0], std::vector<std::wstring>({image.wstring()}));
  EXPECT_EQ(maker.pages[0], L"page_mv.xml");
  EXPECT_EQ(transcode.files, std::vector<std::wstring>({video.wstring()}));
  plugin->OnUnload();
}

}  // namespace

namespace {

TEST_F(ZLPluginWindowTest, TrayMenuExitClosesTheWindowAndQuits) {
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  IPageLogic* page = operation->GetPage(L"main.xml");
  ASSERT_NE(page, nullptr);
  // 40099 is not a tray command: it returns false and no quit follows.
  EXPECT_FALSE(page->HandleMessage(WM_COMMAND, 40099, 0));
  EXPECT_FALSE(is_application_quiting());

  // The exit command returns true and starts the close; the loop must run for the window to go.
  EXPECT_TRUE(page->HandleMessage(WM_COMMAND, kTrayCommandExit, 0));
  // A stuck close must not hang the test.
  loop_.PostDelayedTask(FROM_HERE, base::MessageLoop::QuitWhenIdleClosure(),
                        base::TimeDelta::FromSeconds(10));
  loop_.Run();
  EXPECT_TRUE(is_application_quiting());
  EXPECT_EQ(get_application_exit_code(), 0);
  // After the close, the page manager no longer knows "main.xml".
  EXPECT_EQ(operation->GetPage(L"main.xml"), nullptr);
  plugin->OnUnload();
}

// After the tray exit the page manager has freed the main page: a later
// command line finds no page. Unload unregisters what it frees, so a second
// plug-in object in the process registers and uses its own services.
TEST_F(ZLPluginWindowTest, ServicesAndPagesLeaveTheRegistryWithTheirObjects) {
  IShareDataManager* registry = getShareDataManager();
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  IPageLogic* page = operation->GetPage(L"main.xml");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->HandleMessage(WM_COMMAND, kTrayCommandExit, 0));
  loop_.PostDelayedTask(FROM_HERE, base::MessageLoop::QuitWhenIdleClosure(),
                        base::TimeDelta::FromSeconds(10));
  loop_.Run();
  ASSERT_EQ(operation->GetPage(L"main.xml"), nullptr);
  // The command line now finds no page; the test only needs the call to return.
  plugin->OnCommandLine(L"--myvideo=[]");

  plugin->OnUnload();
  // OnUnload removes these three entries, but MainThread stays registered until reset destroys the
  // object itself.
  for (const char* name : {"MainEventCenter", "MainLogin", "MainOperation"})
    EXPECT_EQ(registry->Get(name), nullptr) << name;
  EXPECT_NE(registry->Get("MainThread"), nullptr);
  plugin.reset();
  EXPECT_EQ(registry->Get("MainThread"), nullptr);

  // A new object registers its own services, and a sign-in fired through them reaches its own
  // page.
  PluginPtr second(CreatePlugin("ZLMain"));
  ASSERT_TRUE(second->OnLoad());
  auto* login = GetSharedObject<IMainLogin>("MainLogin");
  login->GetPassport()->isLogin = true;
  login->GetPassport()->nickName = "Second";
  GetSharedObject<IMainEventCenter>("MainEventCenter")->Fire("Login", 0);
  auto* secondPage = dynamic_cast<PageHostWnd*>(
      GetSharedObject<IMainOperation>("MainOperation")->GetPage(L"main.xml"));
  ASSERT_NE(secondPage, nullptr);
  EXPECT_EQ(secondPage->passport().nickName, "Second");
  second->OnUnload();
}

}  // namespace

namespace {

using zl::test::UiDriver;

// The registry stores the main window's handle itself under "MainWnd".
HWND MainWindow() { return static_cast<HWND>(getShareDataManager()->Get("MainWnd")); }

PageHostWnd* MainPage() {
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  return dynamic_cast<PageHostWnd*>(operation->GetPage(L"main.xml"));
}

DuiLib::CContainerUI* Container(const wchar_t* name) {
  return dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(MainWindow(), name));
}

// Buttons are addressed by position in the toolbar; positions move when a tab is inserted before.
DuiLib::COptionUI* ToolbarButton(int position) {
  return dynamic_cast<DuiLib::COptionUI*>(Container(L"toolbar")->GetItemAt(position));
}

int SelectedMainTab() {
  return dynamic_cast<DuiLib::CTabLayoutUI*>(Container(L"main_tab"))->GetCurSel();
}

TEST_F(ZLPluginWindowTest, ToolbarButtonsSelectTheMainTabsAndLaunchCommandsPickTheirTab) {
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  UiDriver::PumpUntilIdle();
  // The my-videos tab comes with the main plug-in: last, selected first.
  ASSERT_EQ(Container(L"toolbar")->GetCount(), 1);
  DuiLib::COptionUI* myVideos = ToolbarButton(0);
  ASSERT_NE(myVideos, nullptr);
  EXPECT_EQ(myVideos->GetText(), L"我的");
  // 14 pixels per character plus 34: the two-character caption gives 62, and the four-character
  // upload caption below gives 90.
  EXPECT_EQ(myVideos->GetFixedWidth(), 14 * 2 + 34);
  EXPECT_EQ(myVideos->GetGroup(), L"main_option");
  EXPECT_TRUE(myVideos->IsSelected());
  EXPECT_EQ(Container(L"main_tab")->GetItemAt(0)->GetName(), L"ZLMain");

  // A plug-in's tab without an order goes before it; the buttons' tags follow.
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  fs::create_directories(temp_.path() / "skin" / "ZLUpload");
  std::ofstream(temp_.path() / "skin" / "ZLUpload" / "main_fake.xml")
      << "<Window><VerticalLayout /></Window>";
  ASSERT_TRUE(operation->AddTabPage(L"ZLUpload", L"main_fake.xml", new IPageLogic,
                                    TabInfo{L"上传视频", L"plugin_myvideo", 0}));
  UiDriver::PumpUntilIdle();
  ASSERT_EQ(Container(L"toolbar")->GetCount(), 2);
  DuiLib::COptionUI* upload = ToolbarButton(0);
  // Tags follow the new positions: the inserted button takes 0 and myVideos moves to 1.
  EXPECT_EQ(upload->GetTag(), 0u);
  EXPECT_EQ(myVideos->GetTag(), 1u);
  EXPECT_EQ(upload->GetFixedWidth(), 14 * 4 + 34);

  const struct {
    const wchar_t* commandLine;
    int tab;  // the main tab shown afterwards
  } cases[] = {
      {L"--upload=W10=", 0},
      {L"--myvideo=W10=", 1},
      {L"--mv=W10=", 0},  // no tab of that plug-in: the first one
      {L"--myvideo=W10=", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::WideToUTF8(c.commandLine));
    plugin->OnCommandLine(c.commandLine);
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(SelectedMainTab(), c.tab);
    DuiLib::COptionUI* button = ToolbarButton(c.tab);
    EXPECT_TRUE(button->IsSelected());
    // With two buttons, 1 - c.tab is the other one, which must be cleared.
    EXPECT_FALSE(ToolbarButton(1 - c.tab)->IsSelected());
    // The marker stands under the selected button.
    const RECT marker = UiDriver::FindControl(MainWindow(), L"selectHorizLine")->GetPos();
    // The selection marker sits 20 pixels right of the button's left edge and 4 pixels above its
    // bottom.
    EXPECT_EQ(marker.left, button->GetPos().left + 20);
    EXPECT_EQ(marker.top, button->GetPos().bottom - 4);
  }

  // A click on a toolbar button shows its tab.
  const RECT uploadAt = upload->GetPos();
  // The click goes to the button's centre point through the window, not to the control by name.
  ASSERT_TRUE(UiDriver::ClickAt(MainWindow(), POINT{(uploadAt.left + uploadAt.right) / 2,
                                                    (uploadAt.top + uploadAt.bottom) / 2}));
  UiDriver::PumpUntilIdle();
  EXPECT_EQ(SelectedMainTab(), 0);
  EXPECT_TRUE(upload->IsSelected());
  plugin->OnUnload();
}

// Counts ShowLoginDialog calls and hands out its own passport; the other calls do nothing.
struct FakeLogin : IMainLogin {
  void LoginOrLogout() override {}
  bool ShowLoginDialog(void*) override {
    ++dialogs;
    return false;
  }
  void CheckIsLogin() override {}
  void Logout() override {}
  PassportRecord* GetPassport() override { return &passport; }
  PassportRecord passport;
  int dialogs = 0;
};

TEST_F(ZLPluginWindowTest, SignInShowsTheNickAndTheUserMenuAndSignOutTheLoginButton) {
  FakeLogin login;
  // Registered before CreatePlugin; as the first test shows, the registry keeps a first entry, so
  // the plug-in uses this fake.
  getShareDataManager()->Register("MainLogin", static_cast<IMainLogin*>(&login));
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  UiDriver::PumpUntilIdle();
  auto* events = GetSharedObject<IMainEventCenter>("MainEventCenter");
  DuiLib::CControlUI* loginButton = UiDriver::FindControl(MainWindow(), L"btn_login");
  DuiLib::CControlUI* nick = UiDriver::FindControl(MainWindow(), L"personal_menu");

  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"btn_login"));
  EXPECT_EQ(login.dialogs, 1);

  login.passport.isLogin = true;
  login.passport.nickName = "小明";
  // Firing "Login" makes the page read the fake's passport again.
  events->Fire("Login", 0);
  UiDriver::PumpUntilIdle();
  EXPECT_FALSE(loginButton->IsVisible());
  EXPECT_TRUE(nick->IsVisible());
  EXPECT_EQ(nick->GetText(), L"小明");
  EXPECT_EQ(nick->GetToolTip(), L"小明");
  // Signed in, an invitation to sign in does nothing.
  DuiLib::CButtonUI welcome;
  welcome.SetName(L"welcome_login");
  // A click notification, built by hand from a button named welcome_login that is in no window, is
  // sent straight to the page's Notify.
  DuiLib::TNotifyUI click;
  click.sType = DuiLib::DUI_MSGTYPE_CLICK;
  click.pSender = &welcome;
  MainPage()->Notify(click);
  EXPECT_EQ(login.dialogs, 1);

  // The nick name opens the user menu right below it.
  ASSERT_TRUE(UiDriver::Click(MainWindow(), L"personal_menu"));
  UiDriver::PumpUntilIdle();
  auto* operation = GetSharedObject<IMainOperation>("MainOperation");
  IPageLogic* menu = operation->GetPage(L"wnd_personal_menu.xml");
  ASSERT_NE(menu, nullptr);
  HWND menuWnd = UiDriver::FindWindowByTitle(L"wnd_personal_menu.xml");
  ASSERT_NE(menuWnd, nullptr);
  // The menu's top-left is expected 2 pixels right of the nick's left edge and 8 pixels above its
  // bottom, in screen coordinates.
  POINT below{nick->GetPos().left + 2, nick->GetPos().bottom};
  ::ClientToScreen(MainWindow(), &below);
  RECT menuAt;
  ::GetWindowRect(menuWnd, &menuAt);
  EXPECT_EQ(menuAt.left, below.x);
  EXPECT_EQ(menuAt.top, below.y - 8);
  UiDriver::Close(menuWnd, 0);
  UiDriver::PumpUntilIdle();

  login.passport.isLogin = false;
  events->Fire("Login", 0);
  // Checked without pumping: the sign-out takes effect within the Fire call itself.
  EXPECT_TRUE(loginButton->IsVisible());
  EXPECT_FALSE(nick->IsVisible());
  MainPage()->Notify(click);
  // Signed out, the same invitation opens the login dialog again.
  EXPECT_EQ(login.dialogs, 2);
  plugin->OnUnload();
}

// "minbtn" minimises; "closebtn" follows the main window's close rule: it
// hides with "sys"/"minOnClose", else the client quits.
TEST_F(ZLPluginWindowTest, CaptionButtonsMinimiseAndFollowTheCloseRule) {
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  const HWND main = MainWindow();
  // minbtn leaves the window iconic; it is restored before the close rule is tried.
  ASSERT_TRUE(UiDriver::Click(main, L"minbtn"));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsIconic(main));
  ::ShowWindow(main, SW_RESTORE);
  UiDriver::PumpUntilIdle();

  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  ASSERT_NE(config, nullptr);
  // With minOnClose set, closebtn hides the window and the application keeps running.
  config->SetBool("sys", "minOnClose", true);
  ASSERT_TRUE(UiDriver::Click(main, L"closebtn"));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindow(main));
  EXPECT_FALSE(::IsWindowVisible(main));
  EXPECT_FALSE(is_application_quiting());

  ::ShowWindow(main, SW_SHOW);
  config->SetBool("sys", "minOnClose", false);
  ASSERT_TRUE(UiDriver::Click(main, L"closebtn"));
  loop_.PostDelayedTask(FROM_HERE, base::MessageLoop::QuitWhenIdleClosure(),
                        base::TimeDelta::FromSeconds(10));
  loop_.Run();
  EXPECT_TRUE(is_application_quiting());
  // With the flag cleared, the close quits and destroys the window.
  EXPECT_FALSE(::IsWindow(main));
  plugin->OnUnload();
}

// Without a tray to bring it back, the close rule's hiding minimises instead,
// and a tray that goes while the window is hidden gives it back minimised.
TEST_F(ZLPluginWindowTest, CloseRuleHidesOnlyWhileTheTrayShowsTheIcon) {
  auto* backend = DuiLib::HeadlessBackend::Current();
  ASSERT_NE(backend, nullptr);
  struct TrayBack {
    DuiLib::HeadlessBackend* backend;
    // The destructor turns the tray back on even when an ASSERT leaves the test early, so the next
    // test starts with a tray.
    ~TrayBack() { backend->SetTrayPresent(true); }
  } tray_back{backend};
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  const HWND main = MainWindow();
  // The menu for hosts that show it themselves is the tray menu's.
  ASSERT_EQ(backend->tray_icons().size(), 1u);
  // The single tray icon's menu has two entries: open, then exit.
  const std::vector<DuiLib::MenuItem>& menu = backend->tray_icons().begin()->second.menu;
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].id, kTrayCommandOpen);
  EXPECT_EQ(menu[0].text, L"打开");
  EXPECT_EQ(menu[1].id, kTrayCommandExit);
  EXPECT_EQ(menu[1].text, L"退出");

  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  ASSERT_NE(config, nullptr);
  config->SetBool("sys", "minOnClose", true);
  backend->SetTrayPresent(false);
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(UiDriver::Click(main, L"closebtn"));
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindowVisible(main)) << "hidden with no tray to bring it back";
  EXPECT_TRUE(::IsIconic(main));
  EXPECT_FALSE(is_application_quiting());

  // A tray came: the close hides again; the tray goes: the window comes back
  // minimised.
  ::ShowWindow(main, SW_RESTORE);
  backend->SetTrayPresent(true);
  UiDriver::PumpUntilIdle();
  ASSERT_TRUE(UiDriver::Click(main, L"closebtn"));
  UiDriver::PumpUntilIdle();
  EXPECT_FALSE(::IsWindowVisible(main));
  backend->SetTrayPresent(false);
  UiDriver::PumpUntilIdle();
  EXPECT_TRUE(::IsWindowVisible(main));
  EXPECT_TRUE(::IsIconic(main));
  EXPECT_FALSE(is_application_quiting());
  plugin->OnUnload();
}

TEST_F(ZLPluginWindowTest, KeysTrayAndForcedUpdate) {
  PluginPtr plugin(CreatePlugin("ZLMain"));
  ASSERT_TRUE(plugin->OnLoad());
  PageHostWnd* page = MainPage();
  ASSERT_NE(page, nullptr);
  // HandleMessage returns true for Enter (key 13) and false for Escape (27).
  EXPECT_TRUE(page->HandleMessage(WM_KEYDOWN, 13, 0));
  EXPECT_FALSE(page->HandleMessage(WM_KEYDOWN, 27, 0));

  // The tray icon's left click brings a hidden window back.
  ::ShowWindow(MainWindow(), SW_HIDE);
  // The tray message carries the mouse event in lParam; a left button release shows the window.
  EXPECT_TRUE(page->HandleMessage(kMsgTrayIcon, 0, WM_LBUTTONUP));
  EXPECT_TRUE(::IsWindowVisible(MainWindow()));

  zl::test::LogCapture::Start(zl::test::LogCapture::Keep::kWholeLine);
  COPYDATASTRUCT data;
  data.dwData = 1;
  // Flag 1 returns true without quitting.
  EXPECT_TRUE(page->HandleMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
  EXPECT_FALSE(is_application_quiting());

  // Flag 2 asks the user, then starts the updater and quits; without an
  // updater program the client stays.
  data.dwData = 2;
  const fs::path args = temp_.path() / "bin" / "updater-args";
  int boxes = 0;
  std::wstring shown;
  // WhenWindow arms a handler before the message is sent; when the message box appears, the
  // handler records its text and clicks btn2.
  auto answerBox = [&] {
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                         [&](HWND box) {
                           ++boxes;
                           shown = UiDriver::FindControl(box, L"content")->GetText();
                           UiDriver::Click(box, L"btn2");  // the only button of set 0
                         });
  };
  answerBox();
  EXPECT_TRUE(page->HandleMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
  // Posted on: the sender is not held while the box is open.
  EXPECT_EQ(boxes, 0);
  ASSERT_TRUE(UiDriver::PumpUntil(
      [&] { return boxes == 1 && !UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); }));
  UiDriver::PumpUntilIdle();
  EXPECT_NE(shown.find(L"有更新，请升级后使用！"), std::wstring::npos);
  EXPECT_FALSE(is_application_quiting());

  // The updater script writes "$#:$*", the argument count and the arguments, to a temporary file
  // and renames it, so the wait below never reads a half-written file.
  const fs::path updater = temp_.path() / "bin" / "KavoUpdate";
  std::ofstream(updater)
      << "#!/bin/sh\necho \"$#:$*\" > \"$(dirname \"$0\")/updater-args.tmp\"\n"
         "mv \"$(dirname \"$0\")/updater-args.tmp\" \"$(dirname \"$0\")/updater-args\"\n";
  fs::permissions(updater, fs::perms::owner_all);
  answerBox();
  EXPECT_TRUE(page->HandleMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
  loop_.Run();  // the box, then the quit that the update asked for
  EXPECT_EQ(boxes, 2);
  EXPECT_TRUE(is_application_quiting());
  EXPECT_TRUE(zl::test::WaitUntil([&] { return fs::exists(args); }));
  // Two arguments, FORCEUPDATE and KVUploader: the forced-update text split into words.
  EXPECT_EQ(zl::test::ReadTextFile(args), "2:FORCEUPDATE KVUploader\n");

  zl::test::LogCapture::Stop();
  const std::vector<std::string> lines = zl::test::LogCapture::Lines();
  auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  // Both flags are logged with their value.
  EXPECT_TRUE(has("on message WM_COPYDATA, iFlag = 1"));
  EXPECT_TRUE(has("on message WM_COPYDATA, iFlag = 2"));
  plugin->OnUnload();
}

// Settings changed during a run (an account signed in with, a form's
// choices) whose save at the end meets a full disk, then a read-only one: the
// file keeps what it held, and the next start tells once, with the main
// window up, what was lost and why; the settings in force are the kept ones.
TEST_F(ZLPluginWindowTest, SettingsTheEndCannotSaveAreToldOnceAtTheNextStart) {
  // The data root holds varConfig.json; it is the folder that is mounted over or made read-only
  // below.
  const fs::path root = base::WideToUTF8(get_app_data_root_path());
  const auto config = [] { return GetSharedObject<ZLPersistConfig>("ZLPersistConfig"); };
  const auto findBox = [] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); };
  struct Road {
    const char* name;
    bool full;  // else read-only
    const wchar_t* told;
  };
  for (const Road& road :
       {Road{"full", true, L"上次退出时，上次登录的账号、上传表单的默认选择未能保存：磁盘空间不足"},
        Road{"read-only", false,
             L"上次退出时，上次登录的账号、上传表单的默认选择未能保存：磁盘为只读"}}) {
    SCOPED_TRACE(road.name);
    std::optional<zl::test::ScopedTmpfs> disk;
    std::optional<zl::test::ScopedReadOnly> readOnly;
    if (road.full) {
      // A 1 MiB tmpfs over the data root; the test is skipped where mounting is not possible.
      disk.emplace(root, 1 << 20, true);
      if (!disk->ok()) GTEST_SKIP() << zl::test::MountSkipReason();
    }
    config()->SetString("sys", "prevAccount", "kept@example.com");
    ASSERT_TRUE(config()->Save());
    // kept is the file's contents before the plug-in runs, which the failed end must leave in
    // place.
    const std::string kept = zl::test::ReadTextFile(root / "varConfig.json");

    PluginPtr plugin(CreatePlugin("ZLMain"));
    ASSERT_TRUE(plugin->OnLoad());
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(findBox(), nullptr) << "nothing was lost before";
    // As the login dialog and the upload form keep them, for the end to save.
    config()->SetString("sys", "prevAccount", "new@example.com");
    config()->SetInt64("uploadUIHistory", "classify", 3);
    // TroubleDisk fills the disk or makes the root read-only; the ASSERT stops the test if it
    // cannot.
    ASSERT_TRUE(zl::test::TroubleDisk(road.full, disk ? &*disk : nullptr, root, readOnly))
        << zl::test::MountSkipReason();
    // The host's end: the plug-in goes, then the common environment.
    plugin->OnUnload();
    plugin.reset();
    zl_common_uninit();
    // The failed save left the file byte for byte as it was.
    EXPECT_EQ(zl::test::ReadTextFile(root / "varConfig.json"), kept);
    // The disk is freed and writable again before the next start, so only the earlier failure can
    // be told.
    if (disk) disk->Free();
    readOnly.reset();

    // The next start, twice: told the first time only.
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      zl_common_init();
      int boxes = 0;
      std::wstring told;
      // Only the first start arms a box handler; on the second, any box would stay open and fail
      // the check below.
      if (start == 0)
        UiDriver::WhenWindow(findBox, [&](HWND box) {
          ++boxes;
          told = UiDriver::FindControl(box, L"content")->GetText();
          // The box is owned by the main window, so it appears with the window up.
          EXPECT_EQ(::GetWindowOwner(box), MainWindow());
          UiDriver::Click(box, L"btn2");
        });
      plugin.reset(CreatePlugin("ZLMain"));
      ASSERT_TRUE(plugin->OnLoad());
      UiDriver::PumpUntilIdle();
      EXPECT_EQ(boxes, start == 0 ? 1 : 0);
      if (start == 0) {
        EXPECT_EQ(told, road.told);
      }
      EXPECT_EQ(findBox(), nullptr);
      EXPECT_EQ(config()->GetString("sys", "prevAccount", ""), "kept@example.com");
      // The classify value set during the failed run is absent, so the default -1 comes back.
      EXPECT_EQ(config()->GetInt64("uploadUIHistory", "classify", -1), -1);
      plugin->OnUnload();
      plugin.reset();
      zl_common_uninit();
    }
    zl_common_init();  // for the next road and the tear-down
  }
}

}  // namespace
