#include "ZLMain/ZLPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IMainLogin.h"
#include "ZLMain/IMainOperation.h"
#include "ZLMain/IPanels.h"
#include "ZLMain/MainEventCenter.h"
#include "ZLMain/Page/PageHostWnd.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/base64.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/kestrix/service_manager.h"
#include "platform/os/paths.h"
#include "platform/skindo/window/win_defs.h"
#include "tests/support/sim_fixture.h"

extern "C" IPlugin* CreatePlugin(const char* name);

namespace fs = std::filesystem;

namespace {

struct PluginDeleter {
  void operator()(IPlugin* plugin) const { plugin->DestoryPluginEntry(); }
};
using PluginPtr = std::unique_ptr<IPlugin, PluginDeleter>;

TEST(ZLPluginTest, CreatePluginAnswersOnlyItsExactName) {
  base::MessageLoopForUI loop;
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
  for (const char* service : {"MainEventCenter", "MainOperation", "MainThread"})
    EXPECT_NE(getShareDataManager()->Get(service), nullptr) << service;
  // A second object is its own; the registry keeps the first entries.
  PluginPtr second(CreatePlugin("ZLMain"));
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(getShareDataManager()->Get("MainLogin"), login);
  EXPECT_STREQ(first->GetName(), "ZLMain");

  for (const char* name : {"IPlugin", "iplugin", "IPluginWithUI", "ithis"})
    EXPECT_EQ(first->QueryInterface(name), static_cast<void*>(first.get())) << name;
  for (const char* name : {"IUnknown", "IPluginHost", ""})
    EXPECT_EQ(first->QueryInterface(name), nullptr) << name;
}

TEST(ZLPluginTest, StartTypeIsTheThirdPieceOfTheFirstPart) {
  struct Case {
    const wchar_t* text;
    int type;
  };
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
  void SetUp() override {
    SimulatorTest::SetUp();
    fs::create_directories(temp_.path() / "bin");
    sim().WriteClientConfig(temp_.path() / "bin");
    // No skin folder beside this program folder: "main.xml" cannot be found.
    os::SetProgramDirForTesting(base::UTF8ToWide((temp_.path() / "bin").string()));
    zl_common_init();
  }
  void TearDown() override {
    zl_common_uninit();
    os::SetProgramDirForTesting(L"");
    SimulatorTest::TearDown();
  }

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

  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"s=t=2&x=y=3");
  EXPECT_FALSE(plugin->OnLoad());
  const Json::Value pings = sim().WaitForRequests("/b");
  ASSERT_EQ(pings.size(), 1u);
  const Json::Value& query = pings[0]["query"];
  EXPECT_EQ(query["t"].asString(), "3");
  EXPECT_EQ(query["r"].asString(), "1");
  EXPECT_EQ(query["result"].asString(), "fail");
  EXPECT_EQ(query["starttype"].asString(), "2");
  EXPECT_FALSE(query.isMember("td"));
  // The services stay registered after a failed load.
  EXPECT_NE(getShareDataManager()->Get("MainOperation"), nullptr);
  plugin.reset();
}

}  // namespace

namespace {

// The shipped skins beside the program folder: the main window can be made.
class ZLPluginWindowTest : public ZLPluginLoadTest {
 protected:
  void SetUp() override {
    fs::create_directories(temp_.path());
    fs::create_directory_symlink(fs::path(ZL_STAGE_DIR) / "skin", temp_.path() / "skin");
    ZLPluginLoadTest::SetUp();
  }
};

TEST_F(ZLPluginWindowTest, LoadMakesTheMainWindowAndFollowsTheSignIn) {
  PluginPtr plugin(CreatePlugin("ZLMain"));
  plugin->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"");
  ASSERT_TRUE(plugin->OnLoad());
  const Json::Value pings = sim().WaitForRequests("/b");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0]["query"]["result"].asString(), "ok");
  EXPECT_EQ(pings[0]["query"]["starttype"].asString(), "0");
  EXPECT_TRUE(pings[0]["query"].isMember("td"));
  EXPECT_NE(getShareDataManager()->Get("MainWnd"), nullptr);

  auto* operation = static_cast<IMainOperation*>(getShareDataManager()->Get("MainOperation"));
  auto* page = dynamic_cast<PageHostWnd*>(operation->GetPage(L"main.xml"));
  ASSERT_NE(page, nullptr);
  // None of the other plug-ins is built beside this test: each pointer stays empty.
  for (const char* name : {"ZLUpload", "ZLTranscode", "ZLMV"}) EXPECT_FALSE(page->has_plugin(name));

  // A later command line reaches the page.
  plugin->OnCommandLine(L"--myvideo=[]");
  EXPECT_EQ(page->launch_text(), L"--myvideo=[]");

  // A sign-in reaches the page's copy of the record.
  auto* login = static_cast<IMainLogin*>(getShareDataManager()->Get("MainLogin"));
  login->GetPassport()->isLogin = true;
  login->GetPassport()->nickName = "Nick";
  static_cast<IMainEventCenter*>(getShareDataManager()->Get("MainEventCenter"))->Fire("Login", 0);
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
  void AddFile(const std::wstring& path) override { files.push_back(path); }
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
  plugin->OnCommandLine(LaunchSwitch("transcode", {temp_.path() / "gone.mp4", video}).c_str());
  plugin->OnCommandLine(L"--myvideo=[]");
  loop_.RunUntilIdle();

  EXPECT_EQ(upload.files, std::vector<std::wstring>({video.wstring()}));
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
  auto* operation = static_cast<IMainOperation*>(getShareDataManager()->Get("MainOperation"));
  IPageLogic* page = operation->GetPage(L"main.xml");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->HandleMessage(WM_COMMAND, 40099, 0));
  EXPECT_FALSE(is_application_quiting());

  EXPECT_TRUE(page->HandleMessage(WM_COMMAND, kTrayCommandExit, 0));
  // A stuck close must not hang the test.
  loop_.PostDelayedTask(FROM_HERE, base::MessageLoop::QuitWhenIdleClosure(),
                        base::TimeDelta::FromSeconds(10));
  loop_.Run();
  EXPECT_TRUE(is_application_quiting());
  EXPECT_EQ(get_application_exit_code(), 0);
  EXPECT_EQ(operation->GetPage(L"main.xml"), nullptr);
  plugin->OnUnload();
}

}  // namespace
