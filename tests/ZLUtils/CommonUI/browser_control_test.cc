// The browser control in a modal page, with the browser library's headless
// stand-in fetching pages from the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/window/window_api.h"
#include "platform/webvane/headless_page.h"
#include "tests/ZLUtils/CommonUI/browser_test_support.h"
#include "tests/support/browser_driver.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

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
    page->take = [](const std::string&) { return true; };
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
  const auto refused = std::find_if(Logs().begin(), Logs().end(), [](const std::string& line) {
    return line.find("browser call refused") != std::string::npos;
  });
  ASSERT_NE(refused, Logs().end());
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
    EXPECT_TRUE(SameRect(HostRect(browser), first));

    UiDriver::FindControl(dialog, L"filler")->SetFixedHeight(90);
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return browser->GetPos().top == 90; }));
    EXPECT_TRUE(SameRect(HostRect(browser), browser->GetPos()));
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
