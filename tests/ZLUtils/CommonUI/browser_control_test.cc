// The browser control in a modal page, with the browser library's headless
// stand-in fetching pages from the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZLMain/MainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/webvane/headless_page.h"
#include "tests/support/browser_driver.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string>& CapturedLogs() {
  static std::vector<std::string> logs;
  return logs;
}

bool CaptureLog(int, const char*, int, std::size_t start, const std::string& line) {
  CapturedLogs().push_back(line.substr(start));
  return false;
}

bool LogHas(const std::string& text) {
  return std::any_of(CapturedLogs().begin(), CapturedLogs().end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// What the page's delegate heard; outlives the page.
struct Heard {
  std::vector<std::string> json;
  std::vector<std::string> navigations;
  int shows = 0;
  int placed = 0;
};

class BrowserPage final : public IPageLogic, public BrowserDelegate {
 public:
  BrowserPage(Heard* heard, std::string url, std::string script)
      : heard_(heard), url_(std::move(url)), script_(std::move(script)) {}

  bool OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd*,
              DuiLib::CControlUI*) override {
    browser_ = dynamic_cast<BrowserControlUI*>(pm->FindControl(L"browser"));
    browser_->setDelegate(this);
    browser_->navigateUrl(base::UTF8ToWide(url_).c_str(), script_.c_str());
    return true;
  }
  void OnBrowserShow() override {
    ++heard_->shows;
    browser_->showBrowser(true);
  }
  void OnReturnJson(std::string json) override { heard_->json.push_back(std::move(json)); }
  void OnBrowserPlaced() override { ++heard_->placed; }
  bool OnBeforeNavigate(std::string url) override {
    heard_->navigations.push_back(url);
    return takeNavigation;
  }

  bool takeNavigation = false;

 private:
  Heard* heard_;
  std::string url_;
  std::string script_;
  BrowserControlUI* browser_ = nullptr;
};

HWND FindDialog() { return UiDriver::FindWindowByTitle(L"wnd_browser.xml"); }

BrowserControlUI* BrowserOf(HWND dialog) {
  return dynamic_cast<BrowserControlUI*>(UiDriver::FindControl(dialog, L"browser"));
}

// The host window's rectangle in its parent's client space.
RECT HostRect(BrowserControlUI* control) {
  RECT rect{};
  const HWND host = control->window()->GetHWND();
  GetWindowRect(host, &rect);
  POINT corner{rect.left, rect.top};
  ScreenToClient(GetParent(host), &corner);
  return RECT{corner.x, corner.y, corner.x + rect.right - rect.left,
              corner.y + rect.bottom - rect.top};
}

class BrowserControlTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    fs::create_directories(temp_.path() / "skin");
    fs::create_directory_symlink(
        fs::path(ZL_SOURCE_DIR) / "tests/ZLUtils/CommonUI/skin/BrowserTest",
        temp_.path() / "skin" / "BrowserTest");
    InstallClientAt(temp_.path() / "bin");
    if (withLibrary_)
      fs::create_symlink(fs::path(ZL_STAGE_DIR) / "bin" / "libwebvane.so",
                         temp_.path() / "bin" / "libwebvane.so");
    CapturedLogs().clear();
    logging::SetLogMessageHandler(&CaptureLog);
    zl_common_init();
    op_ = std::make_unique<MainOperation>();
  }
  void TearDown() override {
    op_.reset();
    zl_common_uninit();
    logging::SetLogMessageHandler(nullptr);
    SimulatorTest::TearDown();
  }

  // A page of the service host (the simulator's https listener) with that
  // body and content type.
  std::string Page(const std::string& body, const std::string& type = "text/html") {
    return sim().Url("/diag/page?type=" + nvane::url_escape(type) +
                     "&body=" + nvane::url_escape(body));
  }

  // Shows the dialog and runs `action` once its browser has finished its
  // first load; the dialog is closed after it.
  int Show(BrowserPage* page, const std::function<void(HWND, BrowserControlUI*)>& action) {
    UiDriver::WhenWindow(FindDialog, [&](HWND dialog) {
      BrowserControlUI* browser = BrowserOf(dialog);
      action(dialog, browser);
      UiDriver::Close(dialog, IDOK);
    });
    return op_->ShowModal(L"BrowserTest", L"wnd_browser.xml", page);
  }

  bool withLibrary_ = true;
  base::MessageLoopForUI loop_;
  TempDir temp_;
  std::unique_ptr<MainOperation> op_;
  Heard heard_;
};

TEST_F(BrowserControlTest, APageWhoseBodyTextIsAJsonObjectIsHandedOverAndEmptied) {
  struct Row {
    const char* type;
    const char* body;
    const char* json;  // nullptr: the page is left alone
    const char* left;  // the body text afterwards
  };
  const Row rows[] = {
      {"application/json", R"({"k":"a&b<c>"})", R"({"k":"a&b<c>"})", ""},
      {"text/plain", R"({"k":"<p>"})", R"({"k":"<p>"})", ""},
      {"text/html", R"({"k":"a&amp;b"})", R"({"k":"a&b"})", ""},
      {"application/json", R"( {"k":1})", nullptr, R"( {"k":1})"},
      {"application/json", R"([{"k":1}])", nullptr, R"([{"k":1}])"},
  };
  auto* page = new BrowserPage(&heard_, "about:blank", "");
  EXPECT_EQ(Show(page,
                 [&](HWND, BrowserControlUI* browser) {
                   ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
                   int loads = 1;
                   for (const Row& row : rows) {
                     SCOPED_TRACE(row.body);
                     heard_.json.clear();
                     browser->navigateUrl(base::UTF8ToWide(Page(row.body, row.type)).c_str(), "");
                     ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, ++loads));
                     if (row.json) {
                       EXPECT_TRUE(UiDriver::PumpUntil([&] { return !heard_.json.empty(); }));
                       EXPECT_EQ(heard_.json, std::vector<std::string>{row.json});
                     } else {
                       UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
                       EXPECT_TRUE(heard_.json.empty());
                     }
                     EXPECT_EQ(BrowserDriver::BodyText(browser), row.left);
                   }
                 }),
            IDOK);
  EXPECT_EQ(heard_.shows, 1);
  EXPECT_EQ(heard_.placed, 1);
}

TEST_F(BrowserControlTest, TheStartScriptOfTheLatestNavigationRunsAfterEveryLoad) {
  const std::string report = "window.external.returnJson('{\"run\":\"one\"}');";
  auto* page = new BrowserPage(&heard_, Page("<p>first</p>"), report);
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.json.size() == 1; }));
    // The page reloads itself (as the slider page does after a failed slide).
    BrowserDriver::RunScript(browser, "location.reload();");
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 2));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.json.size() == 2; }));
    browser->navigateUrl(base::UTF8ToWide(Page("<p>second</p>")).c_str(),
                         "window.external.returnJson('{\"run\":\"two\"}');");
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 3));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.json.size() == 3; }));
  });
  EXPECT_EQ(heard_.json,
            (std::vector<std::string>{R"({"run":"one"})", R"({"run":"one"})", R"({"run":"two"})"}));
}

TEST_F(BrowserControlTest, ANavigationTheDelegateTakesIsNotRequested) {
  auto* page = new BrowserPage(&heard_, Page("<p>start</p>"), "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    page->takeNavigation = true;
    const std::string link = sim().Url("/diag/page?body=taken&mark=1");
    ASSERT_TRUE(BrowserDriver::FollowLink(browser, link));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.navigations.size() == 2; }));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    EXPECT_EQ(heard_.navigations.back(), link);
    EXPECT_EQ(BrowserDriver::BodyText(browser), "start");
  });
  for (const Json::Value& request : sim().Requests("/diag/page"))
    EXPECT_FALSE(request["query"].isMember("mark")) << request.toStyledString();
}

TEST_F(BrowserControlTest, PagesOfOtherOriginsReachNothing) {
  // The plain listener is another origin than the configured https services.
  auto* page = new BrowserPage(
      &heard_, sim().PlainUrl("/diag/page?type=application%2Fjson&body=%7B%22k%22%3A1%7D"),
      "window.external.returnJson('{\"from\":\"start\"}');");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    std::string result = "unset";
    EXPECT_TRUE(BrowserDriver::RunScript(
        browser, "window.external.returnJson('{\"k\":2}'); 'called'", &result));
    EXPECT_EQ(result, "called");
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
    // The probe did not run either: the body is still there.
    EXPECT_EQ(BrowserDriver::BodyText(browser), R"({"k":1})");
  });
  EXPECT_TRUE(heard_.json.empty());
  // Only the origin is logged.
  const auto refused =
      std::find_if(CapturedLogs().begin(), CapturedLogs().end(), [](const std::string& line) {
        return line.find("browser call refused") != std::string::npos;
      });
  ASSERT_NE(refused, CapturedLogs().end());
  EXPECT_NE(refused->find("from a page of http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(refused->find("/diag"), std::string::npos) << *refused;
}

TEST_F(BrowserControlTest, TheHostWindowFollowsTheControlAndHidesWithIt) {
  auto* page = new BrowserPage(&heard_, Page("<p>x</p>"), "");
  Show(page, [&](HWND dialog, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    const HWND host = browser->window()->GetHWND();
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_EQ(GetWindowText(host), L"Browser");
    const RECT first = browser->GetPos();
    EXPECT_EQ(first.left, 30);
    EXPECT_EQ(first.top, 40);
    const auto same = [&](const RECT& a, const RECT& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    EXPECT_TRUE(same(HostRect(browser), first));

    UiDriver::FindControl(dialog, L"filler")->SetFixedHeight(90);
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return browser->GetPos().top == 90; }));
    EXPECT_TRUE(same(HostRect(browser), browser->GetPos()));
    int width = 0, height = 0;
    BrowserDriver::PageOf(browser)->GetSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);

    browser->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(host));
    browser->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(host));
    browser->showBrowser(false);
    EXPECT_FALSE(IsWindowVisible(host));
  });
}

TEST_F(BrowserControlTest, ClosingTheDialogWhileAPageLoadsLeavesNothingBehind) {
  Json::Value slow(Json::objectValue);
  slow["path"] = "/diag/page";
  slow["latency"] = 1500;
  ASSERT_TRUE(sim().AddFault(slow));
  auto* page = new BrowserPage(&heard_, Page(R"({"late":1})", "application/json"), "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      auto* view = BrowserDriver::PageOf(browser);
      return view && view->IsLoading();
    }));
  });
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(2000));
  EXPECT_TRUE(heard_.json.empty());
}

class BrowserWithoutLibraryTest : public BrowserControlTest {
 protected:
  void SetUp() override {
    withLibrary_ = false;
    BrowserControlTest::SetUp();
  }
};

TEST_F(BrowserWithoutLibraryTest, EveryControlStaysEmpty) {
  auto* page = new BrowserPage(&heard_, Page(R"({"k":1})", "application/json"), "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_NE(browser->window(), nullptr);
    EXPECT_TRUE(IsWindow(browser->window()->GetHWND()));
    EXPECT_EQ(browser->window()->browser(), nullptr);
    browser->navigateUrl(base::UTF8ToWide(Page("x")).c_str(), "");
    browser->showBrowser(true);
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  });
  EXPECT_TRUE(LogHas("Load browser fail, error: "));
  EXPECT_TRUE(LogHas("libwebvane.so"));
  EXPECT_EQ(heard_.shows, 0);
  EXPECT_TRUE(heard_.navigations.empty());
  EXPECT_TRUE(sim().Requests("/diag/page").empty());
}

}  // namespace
}  // namespace zl::test
