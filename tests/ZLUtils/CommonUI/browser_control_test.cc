// The browser control in a modal page, with the browser library's headless
// stand-in fetching pages from the simulator.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserControlWnd.h"

#include <memory>

#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/window/window_api.h"
#include "platform/webvane/headless_page.h"
#include "tests/ZLUtils/CommonUI/browser_test_support.h"
#include "tests/support/browser_driver.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

// Each row serves a page with that content type and body, and the rows expect a report only for a
// body text that is a JSON object from its first character. A leading space or a top-level array
// leaves the page alone. An HTML body hands over its decoded text ("a&amp;b" arrives as "a&b"),
// while JSON and plain-text bodies pass "&", "<" and ">" through unchanged.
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
  // The start page is blank, so the first load, counted before the loop, has no body to hand over.
  auto* page = new BrowserPage(&heard_, "about:blank", "");
  EXPECT_EQ(Show(page,
                 [&](HWND, BrowserControlUI* browser) {
                   ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
                   // loads tracks the control's total load count, and each row adds one load, so
                   // the first row waits for 2, the second for 3, and so on.
                   int loads = 1;
                   for (const Row& row : rows) {
                     SCOPED_TRACE(row.body);
                     // Cleared for each row so that a report left over from an earlier row can't
                     // satisfy this row's checks.
                     heard_.json.clear();
                     browser->navigateUrl(base::UTF8ToWide(Page(row.body, row.type)).c_str(), "");
                     ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, ++loads));
                     if (row.json) {
                       // The report may arrive after WaitForLoads returns, so the UI loop is
                       // pumped until it comes.
                       EXPECT_TRUE(UiDriver::PumpUntil([&] { return !heard_.json.empty(); }));
                       EXPECT_EQ(heard_.json, std::vector<std::string>{row.json});
                     } else {
                       // A report that never comes can't be waited for, so a fixed 100 ms of
                       // pumping gives a late one time to show up before the empty check.
                       UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(100));
                       EXPECT_TRUE(heard_.json.empty());
                     }
                     // A handed-over page is left with an empty body text, while a page left alone
                     // keeps its body as served.
                     EXPECT_EQ(BrowserDriver::BodyText(browser), row.left);
                   }
                 }),
            IDOK);
  // Both counters cover the whole dialog, so a value of one each shows that the later rows'
  // navigations did not repeat the show or the placement.
  EXPECT_EQ(heard_.shows, 1);
  EXPECT_EQ(heard_.placed, 1);
}

// The script given with a navigation runs on its load and again on each reload, until a later
// navigateUrl brings a script of its own.
TEST_F(BrowserControlTest, TheStartScriptOfTheLatestNavigationRunsAfterEveryLoad) {
  const std::string report = "window.external.returnJson('{\"run\":\"one\"}');";
  auto* page = new BrowserPage(&heard_, Page("<p>first</p>"), report);
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    // The first report comes from the script passed to the BrowserPage constructor.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.json.size() == 1; }));
    // The page reloads itself (as the slider page does after a failed slide).
    BrowserDriver::RunScript(browser, "location.reload();");
    // The reload is load 2, and with no new navigateUrl it runs the "one" script again.
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 2));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.json.size() == 2; }));
    // The expected list below is "one", "one", "two", so the third load runs only the new script
    // and not the old one as well.
    browser->navigateUrl(base::UTF8ToWide(Page("<p>second</p>")).c_str(),
                         "window.external.returnJson('{\"run\":\"two\"}');");
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 3));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.json.size() == 3; }));
  });
  EXPECT_EQ(heard_.json,
            (std::vector<std::string>{R"({"run":"one"})", R"({"run":"one"})", R"({"run":"two"})"}));
}

// When take answers true, the delegate is told of the navigation but the control does not fetch
// it: no simulator request carries the mark parameter, and the body text stays "start".
TEST_F(BrowserControlTest, ANavigationTheDelegateTakesIsNotRequested) {
  auto* page = new BrowserPage(&heard_, Page("<p>start</p>"), "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    // Set only after the first load, so the start page itself is fetched normally while take is
    // still unset and answers false.
    page->take = [](const std::string&) { return true; };
    const std::string link = sim().Url("/diag/page?body=taken&mark=1");
    ASSERT_TRUE(BrowserDriver::FollowLink(browser, link));
    // The two navigations are the start page and the followed link. The wait is on the delegate's
    // list, not on a load, because the taken link is expected to cause no load.
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return heard_.navigations.size() == 2; }));
    // Gives a fetch of the link, if one started, time to reach the simulator before its request
    // log is read.
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    EXPECT_EQ(heard_.navigations.back(), link);
    EXPECT_EQ(BrowserDriver::BodyText(browser), "start");
  });
  // Only the taken link has the mark parameter, so a logged request with it would mean the link
  // was fetched.
  for (const Json::Value& request : sim().Requests("/diag/page"))
    EXPECT_FALSE(request["query"].isMember("mark")) << request.toStyledString();
}

// A page of another origin than the https services gets its window.external calls refused, both
// the start script's and a later script's. The refusal is logged with the page's origin but not
// its path.
TEST_F(BrowserControlTest, PagesOfOtherOriginsReachNothing) {
  // The plain listener is another origin than the configured https services.
  auto* page = new BrowserPage(
      &heard_, sim().PlainUrl("/diag/page?type=application%2Fjson&body=%7B%22k%22%3A1%7D"),
      "window.external.returnJson('{\"from\":\"start\"}');");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    // Starts as "unset", so the check below shows that the script ran and gave back its last
    // expression.
    std::string result = "unset";
    EXPECT_TRUE(BrowserDriver::RunScript(
        browser, "window.external.returnJson('{\"k\":2}'); 'called'", &result));
    EXPECT_EQ(result, "called");
    // Gives a refused report 200 ms to arrive if it had been let through.
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
    // The probe did not run either: the body is still there.
    EXPECT_EQ(BrowserDriver::BodyText(browser), R"({"k":1})");
  });
  // Neither the probe's {"k":2} nor the start script's report reached the delegate.
  EXPECT_TRUE(heard_.json.empty());
  // Only the origin is logged.
  const std::vector<std::string> logs = Logs();
  // Takes the first captured log line that reports a refused call.
  const auto refused = std::find_if(logs.begin(), logs.end(), [](const std::string& line) {
    return line.find("browser call refused") != std::string::npos;
  });
  ASSERT_NE(refused, logs.end());
  // The scheme, host and the start of the port are in the line, while the page's "/diag" path is
  // not.
  EXPECT_NE(refused->find("from a page of http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(refused->find("/diag"), std::string::npos) << *refused;
}

// The control sits at (30, 40) in the dialog. Its host window keeps the control's rectangle when
// the layout moves it, and the host is hidden by both SetVisible(false) and showBrowser(false).
TEST_F(BrowserControlTest, TheHostWindowFollowsTheControlAndHidesWithIt) {
  auto* page = new BrowserPage(&heard_, Page("<p>x</p>"), "");
  Show(page, [&](HWND dialog, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    const HWND host = browser->window()->GetHWND();
    EXPECT_TRUE(IsWindowVisible(host));
    // GetWindowText is the test support's wide-string helper, and the host window's title is
    // "Browser".
    EXPECT_EQ(GetWindowText(host), L"Browser");
    const RECT first = browser->GetPos();
    EXPECT_EQ(first.left, 30);
    EXPECT_EQ(first.top, 40);
    // HostRect puts the host's screen rectangle into its parent's client space, so it can be
    // compared with the control's GetPos.
    EXPECT_TRUE(SameRect(HostRect(browser), first));

    // Giving the "filler" control a fixed height of 90 moves the browser to top 90. The layout
    // runs on the UI loop, so the test pumps until the move shows.
    UiDriver::FindControl(dialog, L"filler")->SetFixedHeight(90);
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return browser->GetPos().top == 90; }));
    EXPECT_TRUE(SameRect(HostRect(browser), browser->GetPos()));
    int width = 0, height = 0;
    // After the move the web page reports a size of 320 by 200.
    BrowserDriver::PageOf(browser)->GetSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);

    // Each visibility check follows its call with no pumping, so hiding and showing reach the host
    // window during the call itself.
    browser->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(host));
    browser->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(host));
    browser->showBrowser(false);
    EXPECT_FALSE(IsWindowVisible(host));
  });
}

// A 1500 ms latency fault holds back the page's response, so the dialog closes while the page is
// still loading. The 2000 ms pump afterwards outlasts that latency, and no report may reach the
// delegate.
TEST_F(BrowserControlTest, ClosingTheDialogWhileAPageLoadsLeavesNothingBehind) {
  Json::Value slow(Json::objectValue);
  slow["path"] = "/diag/page";
  slow["latency"] = 1500;
  ASSERT_TRUE(sim().AddFault(slow));
  auto* page = new BrowserPage(&heard_, Page(R"({"late":1})", "application/json"), "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    // PageOf can give null before the view exists, so the view is checked before IsLoading.
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      auto* view = BrowserDriver::PageOf(browser);
      return view && view->IsLoading();
    }));
  });
  // 2000 ms is longer than the 1500 ms latency, so the late response arrives while the dialog is
  // already gone.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(2000));
  EXPECT_TRUE(heard_.json.empty());
}

// The same fixture with no libwebvane.so link in bin, so the control has no browser library to
// load.
class BrowserWithoutLibraryTest : public BrowserControlTest {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which decides from it whether to link the library.
    withLibrary_ = false;
    BrowserControlTest::SetUp();
  }
};

// Without the library the control still creates its host window but no browser. Navigating and
// showing do nothing, the delegate hears no show and no navigation, the simulator gets no page
// request, and the load failure is logged naming the library.
TEST_F(BrowserWithoutLibraryTest, EveryControlStaysEmpty) {
  auto* page = new BrowserPage(&heard_, Page(R"({"k":1})", "application/json"), "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_NE(browser->window(), nullptr);
    EXPECT_TRUE(IsWindow(browser->window()->GetHWND()));
    // A null browser() is how the control shows that no browser was created.
    EXPECT_EQ(browser->window()->browser(), nullptr);
    browser->navigateUrl(base::UTF8ToWide(Page("x")).c_str(), "");
    browser->showBrowser(true);
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  });
  EXPECT_TRUE(LogHas("Load browser fail, error: "));
  EXPECT_TRUE(LogHas("libwebvane.so"));
  EXPECT_EQ(heard_.shows, 0);
  EXPECT_TRUE(heard_.navigations.empty());
  // Not even the start page given to the BrowserPage constructor was requested.
  EXPECT_TRUE(sim().Requests("/diag/page").empty());
}

}  // namespace
}  // namespace zl::test

namespace zl::test {
namespace {

// Removing the control from its container while a reload is under way destroys the host window at
// once. At most the first load's report reaches the delegate.
TEST_F(BrowserControlTest, AControlRemovedBeforeItsWindowTakesTheWindowAlong) {
  auto* page = new BrowserPage(&heard_, Page("<p>x</p>"), "window.external.returnJson('{}');");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    // The handle is kept so that, after the removal, the test can check it no longer names a
    // window.
    const HWND host = browser->window()->GetHWND();
    BrowserDriver::RunScript(browser, "location.reload();");  // a load under way
    // Remove is a member of the container type, so the parent must cast to CContainerUI.
    auto* parent = dynamic_cast<DuiLib::CContainerUI*>(browser->GetParent());
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(parent->Remove(browser));
    EXPECT_FALSE(IsWindow(host));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));
  });
  // The first load's script may have reported before the removal, but the interrupted reload must
  // add no report.
  EXPECT_LE(heard_.json.size(), 1u);
}

// The verify center's check route, straight from a client.
class VerifyCenterTest : public SimulatorTest {
 protected:
  // Sends a request to the simulator through the netvane sync client, with the body when one is
  // given, and parses the string response. A missing string reader or text that does not parse
  // leaves reply null, so the callers' lookups give jsoncpp's defaults ("" or 0).
  Json::Value Call(const std::string& path, const std::string& body = "") {
    std::unique_ptr<nvane::Task> task(
        nvane::GetNetvaneFactory()->GetSyncClient()->CreateTask(sim().Url(path), {}));
    if (!body.empty()) task->SetBody(body);
    nvane::GetNetvaneFactory()->GetSyncClient()->Send(task.get());
    auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
    Json::Value reply;
    Json::Reader().parse(answer ? answer->GetString() : "", reply);
    return reply;
  }
  // Builds the JSON body by concatenation: token T, x 120 and duration 300 give
  // {"token":"T","x":120,"duration":300}.
  Json::Value Check(const std::string& token, int x, int duration) {
    return Call("/apis/verifycenter/check", "{\"token\":\"" + token +
                                                "\",\"x\":" + std::to_string(x) +
                                                ",\"duration\":" + std::to_string(duration) + "}");
  }
};

// The check route takes one good slide per token: the right token, a duration of at least 200 and
// an x within 4 of the gap. Failed slides with a known token are counted, a used token is refused,
// and a used token gets no new puzzle when its page is fetched again.
TEST_F(VerifyCenterTest, ASlideCountsOnceWhenSlowEnoughAndOnTarget) {
  nvane::GetNetvaneFactory()->Init();
  // The /sim routes control the simulator, and a POST-style call with "{}" creates a new
  // 32-character token.
  const std::string token = Call("/sim/verifycenter/tokens", "{}")["data"]["token"].asString();
  ASSERT_EQ(token.size(), 32u);
  const std::string page = "/static/verifycenter/page/native-slide.html?token=" + token;
  const auto target = [&] {
    return Call("/sim/verifycenter/tokens/" + token)["data"]["target"].asInt();
  };
  EXPECT_EQ(target(), 0);  // no puzzle before the page is shown
  // Fetching the slide page with the token sets the token's puzzle, which makes target non-zero.
  Call(page);
  const int gap = target();
  // The rows use x values down to gap - 5, which stay positive with this bound.
  ASSERT_GE(gap, 80);
  struct Row {
    std::string token;
    int x;
    int duration;
    const char* code;
    const char* msg;
  };
  // The rows run in order against one token. The "ok" row marks it used, so the last row, on
  // target and slow enough, is answered "used". The "fast" row and the two "missed" rows before it
  // count as failed slides.
  const Row rows[] = {
      {std::string(32, 'a'), gap, 300, "V00001", "unknown"},
      {token, gap, 199, "V00001", "fast"},
      {token, gap + 5, 300, "V00001", "missed"},
      {token, gap - 5, 300, "V00001", "missed"},
      {token, gap - 4, 200, "A00000", "ok"},
      {token, gap, 300, "V00001", "used"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.msg) + " " + std::to_string(row.x));
    const Json::Value answer = Check(row.token, row.x, row.duration);
    EXPECT_EQ(answer["code"].asString(), row.code);
    EXPECT_EQ(answer["msg"].asString(), row.msg);
    if (std::string(row.code) == "A00000") {
      EXPECT_EQ(answer["data"]["token"].asString(), token);
    }
  }
  const Json::Value state = Call("/sim/verifycenter/tokens/" + token)["data"];
  EXPECT_TRUE(state["used"].asBool());
  // 3 counts the fast slide and the two misses. The unknown-token row concerns another token, and
  // the slide after the token was used is not counted.
  EXPECT_EQ(state["failedSlides"].asInt(), 3);
  // A used token gets no new puzzle.
  Call(page);
  // The target is still the first gap, so fetching the page again set no new puzzle.
  EXPECT_EQ(target(), gap);
}

}  // namespace
}  // namespace zl::test

namespace zl::test {
namespace {

// Web pages and files under the data folder load. Files outside it, ftp and javascript: addresses
// are refused without a load, and a refused address leaves the page's URL unchanged. The delegate
// still hears all of them, and file: and ftp: refusals are logged.
TEST_F(BrowserControlTest, OnlyWebPagesAndFilesOfTheDataFolderAreLoaded) {
  const std::filesystem::path data = temp_.path() / "data";
  std::ofstream(data / "licence.html") << "<html><body><p>licence text</p></body></html>";
  // The path goes through "bin/.." and still counts as inside the data folder. The loaded URL is
  // expected to equal this string unchanged. The path "data/../bin/libwebvane.so" below starts
  // with the data folder but resolves outside it and is refused.
  const std::string licence =
      "file://" + (temp_.path() / "bin" / ".." / "data" / "licence.html").string();
  struct Row {
    std::string url;
    bool loads;
  };
  const Row rows[] = {
      {licence, true},
      {"file:///etc/hostname", false},
      {"file://" + (data / ".." / "bin" / "libwebvane.so").string(), false},
      {"ftp://127.0.0.1/x", false},
      {"javascript:window.external.returnJson('{}')", false},
      {Page("<p>web</p>"), true},
  };
  auto* page = new BrowserPage(&heard_, "about:blank", "");
  Show(page, [&](HWND, BrowserControlUI* browser) {
    ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, 1));
    int loads = 1;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.url);
      browser->navigateUrl(base::UTF8ToWide(row.url).c_str(), "");
      if (row.loads) {
        // Each loaded row adds one load, so the count goes 2, 3 for the two loading rows in this
        // table.
        ASSERT_TRUE(BrowserDriver::WaitForLoads(browser, ++loads));
        EXPECT_EQ(BrowserDriver::Url(browser), row.url);
      } else {
        UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
        // A refused address adds no load: the count stays where the last loaded row left it.
        EXPECT_EQ(BrowserDriver::PageOf(browser)->GetLoadCount(), loads);
        EXPECT_NE(BrowserDriver::Url(browser), row.url);
      }
    }
  });
  // 7 is the about:blank start page plus the six rows.
  EXPECT_EQ(heard_.navigations.size(), 7u);  // every address is offered to the delegate
  EXPECT_TRUE(LogHas("webvane refused a page of file:"));
  EXPECT_TRUE(LogHas("webvane refused a page of ftp:"));
}

}  // namespace
}  // namespace zl::test
