// The rich edit's right-click menu in real windows on an X display: the
// pointer and the clicks come from the X server (xdotool), the pasted text
// from another X client.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZLUtils/CommonUI/ZLEditUI.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"
#include "tests/support/x_display.h"

namespace zl::test {
namespace {

using base::TimeDelta;

// The window's top-left corner on the screen.
constexpr POINT kOrigin{60, 50};
// The text mixes non-ASCII and ASCII characters, so the paste has to carry its full encoding
// across from the other client.
const char kPasted[] = "来自另一个程序的文字 copied";

// "other" lies left of the edit, out of the way of the menu, which opens
// right of and below the pointer.
const wchar_t kSkin[] =
    LR"(<Window size="320,100"><Font id="0" name="微软雅黑" size="14" default="true" />
      <HorizontalLayout bkcolor="#FFFFFFFF" inset="10,10,10,10" childpadding="10">
      <Button name="other" width="80" text="other" bkcolor="#FFEEEEEE" />
      <ZLEdit name="edit" defaulttext="请输入简介" defaulttextcolor="#FF999999" />
    </HorizontalLayout></Window>)";

// The other X client that owns the clipboard while it lives.
class ClipSource {
 public:
  // Spawns the helper named by ZL_CLIP_SOURCE, with the text as its argument, and pumps the loop
  // until the helper prints "ready". If the spawn fails, pid_ stays 0 and ready() returns false.
  explicit ClipSource(const std::string& text) {
    std::vector<std::string> args{ZL_CLIP_SOURCE, text};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    gint out_fd = -1;
    // DO_NOT_REAP_CHILD keeps the child around for the waitpid in the destructor.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out_fd, nullptr, nullptr))
      return;
    // Non-blocking, so read returns at once when the helper has printed nothing yet and the pump
    // loop keeps running.
    fcntl(out_fd, F_SETFL, O_NONBLOCK);
    std::string said;
    UiDriver::PumpUntil([&] {
      char buffer[64];
      ssize_t n;
      while ((n = read(out_fd, buffer, sizeof buffer)) > 0) said.append(buffer, n);
      return said.find("ready\n") != std::string::npos;
    });
    close(out_fd);
    // Checked again because PumpUntil can return without its condition having become true, and its
    // result is not kept.
    ready_ = said.find("ready\n") != std::string::npos;
  }
  ~ClipSource() {
    // No helper was spawned, so there is nothing to stop.
    if (!pid_) return;
    // Terminating the helper and then waiting for it ends its hold on the clipboard and reaps it
    // before the pid is closed.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  bool ready() const { return ready_; }

 private:
  GPid pid_ = 0;
  bool ready_ = false;
};

class ZLEditDisplayTest : public ::testing::Test {
 protected:
  // Every test in the suite uses the GTK backend, which is chosen once before any test runs.
  static void SetUpTestSuite() { UseGtkBackend(); }

  void SetUp() override {
    // The lock on the display must be held before any window is made.
    ASSERT_TRUE(lock_.held());
    ASSERT_TRUE(DuiLib::GtkBackend::Current()) << "needs an X display";
    // Links the shipped ZLMain skin into the temporary resource folder, which is then set as the
    // resource path, so the menu loads its real layout.
    std::filesystem::create_directory_symlink(std::filesystem::path(ZL_SOURCE_DIR) / "skin/ZLMain",
                                              skins_.path() / "ZLMain");
    DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
        base::UTF8ToWide(skins_.path().string()));
  }

  // The window shown at kOrigin, mapped and active.
  HWND Show() {
    window_ = std::make_unique<FactoryWindow>(kSkin);
    // A popup window at kOrigin; Show returns null if creating it or mapping it fails.
    const HWND hwnd = window_->Create(nullptr, L"zledit", WS_POPUP, 0, kOrigin.x, kOrigin.y, 0, 0);
    if (!hwnd) return nullptr;
    window_->ShowWindow(true, true);
    // Waiting until the X server has mapped the window makes later screen clicks land on it.
    return WaitUntilMapped(hwnd) ? hwnd : nullptr;
  }

  static HWND Menu() { return UiDriver::FindWindowByClass(L"MenuRichEdit"); }
  // The menu, opened by a right click on the edit and holding the X focus.
  static HWND OpenMenu(HWND hwnd) {
    // Button 3 is the X right button.
    if (!ClickOnScreen(ScreenCenterOf(hwnd, L"edit"), 3)) return nullptr;
    if (!UiDriver::PumpUntil([] { return Menu() != nullptr; })) return nullptr;
    // Waiting for the menu to get the X focus means the next click is handled by the menu.
    return WaitForXFocus(Menu()) ? Menu() : nullptr;
  }

  // Members are destroyed in reverse order, so the window goes first, while the loop still exists
  // and the lock is still held.
  DisplayLock lock_;
  base::MessageLoopForUI loop_;
  TempDir skins_;
  std::unique_ptr<FactoryWindow> window_;
};

TEST_F(ZLEditDisplayTest, RightClickOpensTheMenuAtThePointerAndPasteTakesAnotherClientsText) {
  ClipSource source(kPasted);
  ASSERT_TRUE(source.ready());
  const HWND hwnd = Show();
  ASSERT_TRUE(hwnd);
  auto* edit = window_->Find<ZLEditUI>(L"edit");
  ASSERT_TRUE(edit);

  const POINT pointer = ScreenCenterOf(hwnd, L"edit");
  const HWND menu = OpenMenu(hwnd);
  ASSERT_TRUE(menu);
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(DuiLib::GtkBackend::Current()->GetGtkWindow(menu)),
                        &x, &y);
  // The menu must open with its top-left corner within two pixels of the pointer.
  EXPECT_LE(std::abs(x - pointer.x), 2) << x << " vs " << pointer.x;
  EXPECT_LE(std::abs(y - pointer.y), 2) << y << " vs " << pointer.y;

  ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(menu, L"paste")));
  // The text comes from the other client through the X server, so the test pumps until it appears.
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return edit->GetText() == base::UTF8ToWide(kPasted); }))
      << base::WideToUTF8(edit->GetText());
  EXPECT_TRUE(UiDriver::PumpUntil([] { return Menu() == nullptr; }));
  ::DestroyWindow(hwnd);
}

TEST_F(ZLEditDisplayTest, APressElsewhereClosesTheMenu) {
  const HWND hwnd = Show();
  ASSERT_TRUE(hwnd);
  ASSERT_TRUE(OpenMenu(hwnd));
  ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(hwnd, L"other")));
  EXPECT_TRUE(UiDriver::PumpUntil([] { return Menu() == nullptr; }));
  std::wstring seen;
  // Collected only for the failure message.
  for (const auto& entry : window_->notifications) seen += entry + L" ";
  // The press that closed the menu must also reach the button, as exactly one click.
  EXPECT_EQ(window_->Of(L"click"), (std::vector<std::wstring>{L"click:other"}))
      << base::WideToUTF8(seen);
  ::DestroyWindow(hwnd);
}

}  // namespace
}  // namespace zl::test
