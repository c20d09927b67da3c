// The browser control with the web view of the gtk window backend, on a
// virtual display: what shows on the screen, the pointer and the keyboard
// driven through the X server (xdotool), the simulator's log.
#include <dirent.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserLibraryLoader.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUtils/CommonUI/browser_test_support.h"
#include "tests/support/ui_driver.h"
#include "tests/support/x_display.h"
#include "tests/support/x_pointer.h"

namespace zl::test {
namespace {

// Colours as 0xRRGGBB, compared exactly with XPointer::ScreenPixel. kPageWhite is checked inside
// the control's corners, kDialog just outside it, kHandle at the slider handle and kGap at the
// puzzle's gap.
constexpr uint32_t kPageWhite = 0xFFFFFF;
constexpr uint32_t kDialog = 0x336699;
constexpr uint32_t kHandle = 0x1E64C8;
constexpr uint32_t kGap = 0xF0A020;
// The slider page's track, in page coordinates.
constexpr int kTrackLeft = 9;
// The handle's centre row is kTrackTop + kPiece / 2 = 60 + 20 = 80 in page coordinates.
constexpr int kTrackTop = 60;
constexpr int kPiece = 40;

// A point of the page shown by the control, in screen coordinates.
POINT OnScreen(HWND dialog, BrowserControlUI* browser, int x, int y) {
  // GetPos is in the dialog's client space. For a control at left 30 and x = 2, the client x is 32
  // before ClientToScreen.
  POINT point{browser->GetPos().left + x, browser->GetPos().top + y};
  ClientToScreen(dialog, &point);
  return point;
}

bool PixelIs(POINT screen, uint32_t rgb) {
  // Painting happens through the UI loop, so the loop is pumped until the pixel has the colour.
  // The result is false if it never does within PumpUntil's wait.
  return UiDriver::PumpUntil([&] { return XPointer::ScreenPixel(screen) == rgb; });
}

// Processes this one started whose name begins with "WebKit".
int WebKitChildren() {
  // Gives -1 when /proc can't be opened.
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* entry = readdir(proc)) {
    // The fields read are pid, "(name)", state and the parent pid. Entries that aren't processes
    // have no stat file, so the read fails and they are skipped.
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string pid, name, state;
    long parent = 0;
    // rfind at position 0 tests for a prefix, and the name field still carries its opening
    // parenthesis.
    if (stat >> pid >> name >> state >> parent && parent == getpid() &&
        name.rfind("(WebKit", 0) == 0)
      ++count;
  }
  closedir(proc);
  return count;
}

class BrowserDisplayTest : public BrowserControlTest {
 protected:
  // Other display tests share the pointer and focus.
  DisplayLock displayLock_;
  // Waits with the UI loop running (the web view loads through it).
  size_t WaitForRequests(const std::string& path, size_t count = 1) {
    // Capped at 30 s, which covers the web view's first start.
    UiDriver::PumpUntil([&] { return sim().Requests(path).size() >= count; },
                        base::TimeDelta::FromSeconds(30));
    // Returns the count actually seen, which is below `count` if the wait timed out.
    return sim().Requests(path).size();
  }

  // Only "POST" sets a body, "{}". The reply's "data" member is returned, and it is null when the
  // reply didn't parse.
  Json::Value Control(const std::string& method, const std::string& path) {
    std::unique_ptr<nvane::Task> task(
        nvane::GetNetvaneFactory()->GetSyncClient()->CreateTask(sim().Url(path), {}));
    if (method == "POST") task->SetBody("{}");
    nvane::GetNetvaneFactory()->GetSyncClient()->Send(task.get());
    auto* answer = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
    Json::Value reply;
    Json::Reader().parse(answer ? answer->GetString() : "", reply);
    return reply["data"];
  }
};

TEST_F(BrowserDisplayTest, TheSliderPageShowsOverTheControlAndAGoodSlideHandsOverTheToken) {
  const std::string token = Control("POST", "/sim/verifycenter/tokens")["token"].asString();
  ASSERT_EQ(token.size(), 32u);
  auto* page = new BrowserPage(
      &heard_, sim().Url("/static/verifycenter/page/native-slide.html?token=" + token),
      "ikavo.closePage = function(v) { window.external.returnJson(JSON.stringify(v)); }");
  Show(page, [&](HWND dialog, BrowserControlUI* browser) {
    ASSERT_EQ(WaitForRequests("/static/verifycenter/page/native-slide.html"), 1u);
    // The page covers the control's rectangle exactly.
    const RECT pos = browser->GetPos();
    const int width = pos.right - pos.left;
    const int height = pos.bottom - pos.top;
    // White at 2 px inside two opposite corners and the dialog colour 3 px outside the left and
    // top edges show that the page fills exactly the control's rectangle.
    EXPECT_TRUE(PixelIs(OnScreen(dialog, browser, 2, 2), kPageWhite));
    EXPECT_TRUE(PixelIs(OnScreen(dialog, browser, width - 3, height - 3), kPageWhite));
    EXPECT_EQ(XPointer::ScreenPixel(OnScreen(dialog, browser, -3, 2)), kDialog);
    EXPECT_EQ(XPointer::ScreenPixel(OnScreen(dialog, browser, 2, -3)), kDialog);
    const int centre = kTrackTop + kPiece / 2;
    // The handle's centre is at x = kTrackLeft + kPiece / 2 = 29.
    const POINT handle = OnScreen(dialog, browser, kTrackLeft + kPiece / 2, centre);
    ASSERT_TRUE(PixelIs(handle, kHandle));
    int target = Control("GET", "/sim/verifycenter/tokens/" + token)["target"].asInt();
    // The gap's centre is at kTrackLeft + target + 20, so a target of 120 puts it at x 149.
    EXPECT_EQ(
        XPointer::ScreenPixel(OnScreen(dialog, browser, kTrackLeft + target + kPiece / 2, centre)),
        kGap);

    // A slide that misses the gap: the page reloads with a new puzzle.
    const int miss = target > 150 ? target - 60 : target + 60;
    ASSERT_TRUE(XPointer::Slide(
        handle, OnScreen(dialog, browser, kTrackLeft + miss + kPiece / 2, centre), 400));
    // A miss reloads the page, which makes the second request, so the target has to be read again
    // below.
    ASSERT_EQ(WaitForRequests("/static/verifycenter/page/native-slide.html", 2), 2u);
    EXPECT_TRUE(heard_.json.empty());
    // After the reload the handle is back at its start position.
    ASSERT_TRUE(PixelIs(handle, kHandle));
    target = Control("GET", "/sim/verifycenter/tokens/" + token)["target"].asInt();

    ASSERT_TRUE(XPointer::Slide(
        handle, OnScreen(dialog, browser, kTrackLeft + target + kPiece / 2, centre), 400));
    EXPECT_TRUE(UiDriver::PumpUntil([&] { return !heard_.json.empty(); }));
  });
  ASSERT_EQ(heard_.json.size(), 1u);
  Json::Value answer;
  ASSERT_TRUE(Json::Reader().parse(heard_.json[0], answer));
  EXPECT_EQ(answer["token"].asString(), token);
  EXPECT_EQ(answer["code"].asString(), "A00000");
  const Json::Value state = Control("GET", "/sim/verifycenter/tokens/" + token);
  EXPECT_TRUE(state["used"].asBool());
  // The single miss is the one failed slide.
  EXPECT_EQ(state["failedSlides"].asInt(), 1);
}

// Text typed into the page's input arrives at the simulator with the form's GET submission.
TEST_F(BrowserDisplayTest, TextTypedIntoAFormOfThePageIsSent) {
  const std::string form =
      "<body style='margin:0'><form action='/diag/echo' method='get'>"
      "<input name='field' style='position:absolute;left:10px;top:10px;width:200px;height:30px'>"
      "</form></body>";
  auto* page = new BrowserPage(&heard_, Page(form), "");
  Show(page, [&](HWND dialog, BrowserControlUI* browser) {
    ASSERT_EQ(WaitForRequests("/diag/page"), 1u);
    ASSERT_TRUE(PixelIs(OnScreen(dialog, browser, 300, 150), kPageWhite));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    // The input spans x 10 to 210 and y 10 to 40, so (60, 25) lies inside it.
    const POINT field = OnScreen(dialog, browser, 60, 25);
    // The keys go to the window with the X focus: this dialog.
    SetForegroundWindow(dialog);
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
    // The click puts the focus in the field, and the 0.3 s sleep lets it settle before typing.
    ASSERT_TRUE(XPointer::Xdotool({"mousemove", std::to_string(field.x), std::to_string(field.y),
                                   "click", "1", "sleep", "0.3"}));
    // "type" takes every later word as text.
    ASSERT_TRUE(XPointer::Xdotool({"type", "--delay", "80", "ab1"}));
    // Return submits the GET form, so /diag/echo receives field=ab1.
    ASSERT_TRUE(XPointer::Xdotool({"key", "Return"}));
    ASSERT_EQ(WaitForRequests("/diag/echo"), 1u);
    const Json::Value sent = sim().Requests("/diag/echo");
    EXPECT_EQ(sent[0]["query"]["field"].asString(), "ab1");
  });
}

// The delegate takes URLs containing "mark=1". Clicking the link, which fills the page, is
// reported to the delegate but not followed: the link's colour stays on the screen and the
// simulator sees no request with the mark.
TEST_F(BrowserDisplayTest, ALinkTheDelegateTakesIsNotFollowed) {
  const std::string link =
      "<body style='margin:0'><a href='/diag/page?body=followed&mark=1' style='display:block;"
      "position:absolute;left:0;top:0;width:320px;height:200px;background:#00ff00'>go</a></body>";
  auto* page = new BrowserPage(&heard_, Page(link), "");
  page->take = [](const std::string& url) { return url.find("mark=1") != std::string::npos; };
  Show(page, [&](HWND dialog, BrowserControlUI* browser) {
    const POINT inside = OnScreen(dialog, browser, 160, 150);
    // 0x00FF00 is the link's #00ff00 background, so this waits until the link is painted.
    ASSERT_TRUE(PixelIs(inside, 0x00FF00));
    ASSERT_TRUE(XPointer::Xdotool(
        {"mousemove", std::to_string(inside.x), std::to_string(inside.y), "click", "1"}));
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      return !heard_.navigations.empty() &&
             heard_.navigations.back().find("mark=1") != std::string::npos;
    }));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));
    // After 500 ms the link is still on the screen, so no page replaced it.
    EXPECT_EQ(XPointer::ScreenPixel(inside), 0x00FF00u);
  });
  for (const Json::Value& request : sim().Requests("/diag/page"))
    EXPECT_FALSE(request["query"].isMember("mark")) << request.toStyledString();
}

// Web processes started by the browser library exit once the client shuts down and releases the
// library.
TEST_F(BrowserDisplayTest, NoWebProcessOutlivesTheLibrary) {
  auto* page = new BrowserPage(&heard_, Page("<p>x</p>"), "");
  Show(page, [&](HWND, BrowserControlUI*) {
    ASSERT_EQ(WaitForRequests("/diag/page"), 1u);
    // The web view's helper processes start with the page, so at least one child is awaited before
    // the shut-down.
    EXPECT_TRUE(UiDriver::PumpUntil([] { return WebKitChildren() > 0; }));
  });
  // The client's shut-down releases the library.
  op_.reset();
  zl_common_uninit();
  // Current() giving null after zl_common_uninit shows the library was released.
  EXPECT_EQ(BrowserLibraryLoader::Current(), nullptr);
  // The child processes can take a while to exit, so the loop is pumped until none remain.
  EXPECT_TRUE(UiDriver::PumpUntil([] { return WebKitChildren() == 0; }));
}

}  // namespace
}  // namespace zl::test
