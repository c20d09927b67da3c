// The preview player control: its child window over the control, the frames
// shown in it, the notifications it sends, who outlives whom, and the session
// and power notifications from a fake login manager on a private bus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "platform/orvo/graphics_context.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/window/headless_backend.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/private_bus.h"

namespace zl::test {
namespace {

// The object path the fake login manager returns from GetSessionByPID; signals on this path count
// as the player's own session, and signals on any other session path must leave the player alone.
constexpr char kSessionPath[] = "/org/freedesktop/login1/session/_31";
// A 320x240 white window holding only the player, inset 20 left, 30 top, 20 right and 10 bottom,
// so the player's child window should span x 20..width-20 and y 30..230 of the client area.
constexpr wchar_t kSkin[] =
    L"<Window size=\"320,240\"><VerticalLayout inset=\"20,30,20,10\" bkcolor=\"#FFFFFFFF\">"
    L"<Player name=\"player\" /></VerticalLayout></Window>";

// Builds a width x height image filled with one colour, so every pixel of a presented frame is
// known.
std::shared_ptr<Orvo::Image> Solid(int width, int height, Orvo::ARGB color) {
  auto image = Orvo::Image::Create(width, height);
  Orvo::GraphicsContext context(*image);
  context.fillRect(Orvo::SkRect::MakeWH(static_cast<float>(width), static_cast<float>(height)),
                   color);
  return image;
}

// The environment variable for the test's lifetime.
class ScopedEnv {
 public:
  // Saves any existing value before overwriting it so the destructor can restore it; only the name
  // pointer is kept, so the string it points to must outlive this object.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the saved value, or removes the variable if it was unset when this object was built.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class GraphPlayerTest : public CommonUiTest {
 protected:
  // Points the system bus at a socket that does not exist, so no test in this fixture reaches a
  // real bus; SessionNotificationTest overrides this with its private bus.
  GraphPlayerTest() : noBus_("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zl-bus") {}

  // Shows a fresh window from kSkin and keeps it in window_, which Count and Shot read; returns
  // the player found by name, or null.
  UIGraphPlayer* ShowPlayer() {
    window_ = ShowSkin(kSkin);
    return window_->Find<UIGraphPlayer>(L"player");
  }
  // Counts the notifications of one type that the window in window_ has recorded since its last
  // clear.
  int Count(const std::wstring& type) const { return static_cast<int>(window_->Of(type).size()); }

  ScopedEnv noBus_;
  FactoryWindow* window_ = nullptr;
};

TEST_F(GraphPlayerTest, AHiddenChildWindowCoversTheControlAndShowsTheFrames) {
  UIGraphPlayer* player = ShowPlayer();
  ASSERT_TRUE(player);
  EXPECT_STREQ(player->GetClass(), L"UIGraphPlayer");
  EXPECT_EQ(player->GetInterface(L"Player"), player);
  // The child is a direct child of the top-level window, titled "Player", and it stays hidden
  // until ShowPlayerWnd(true).
  const HWND child = player->GetPlayerWnd();
  ASSERT_TRUE(::IsWindow(child));
  EXPECT_EQ(::GetParent(child), window_->GetHWND());
  EXPECT_EQ(::GetWindowText(child), L"Player");
  EXPECT_FALSE(::IsWindowVisible(child));

  // Over the control, also after the window grows.
  for (const int width : {320, 500}) {
    SCOPED_TRACE(width);
    // The layout pass must move the child with the control; its screen rectangle is converted to
    // client coordinates, so at width 500 the right edge is expected at 480.
    window_->ResizeClient(width, 240);
    window_->GetPaintManager()->UpdateLayout();
    RECT rect{};
    ASSERT_TRUE(::GetWindowRect(child, &rect));
    POINT origin{0, 0};
    ::ClientToScreen(window_->GetHWND(), &origin);
    EXPECT_EQ(rect.left - origin.x, 20);
    EXPECT_EQ(rect.top - origin.y, 30);
    EXPECT_EQ(rect.right - origin.x, width - 20);
    EXPECT_EQ(rect.bottom - origin.y, 230);
  }

  // A frame presented to the child window shows over the control, stretched.
  player->ShowPlayerWnd(true);
  EXPECT_TRUE(::IsWindowVisible(child));
  // The 16x9 red frame is stretched over the 460x200 child left from the last resize: (21,31) and
  // (478,228) lie just inside its corners and turn red, while (10,10) in the inset stays white.
  ASSERT_TRUE(DuiLib::PresentVideoFrame(child, Solid(16, 9, 0xFFFF0000)));
  UiDriver::PumpUntilIdle();
  auto shot = Shot(window_);
  EXPECT_EQ(shot->pixel(21, 31), 0xFFFF0000u);
  EXPECT_EQ(shot->pixel(478, 228), 0xFFFF0000u);
  EXPECT_EQ(shot->pixel(10, 10), 0xFFFFFFFFu);
  // Hiding the child takes the frame off screen, so the white background shows again in the middle
  // of the control.
  player->ShowPlayerWnd(false);
  EXPECT_FALSE(::IsWindowVisible(child));
  EXPECT_EQ(Shot(window_)->pixel(100, 100), 0xFFFFFFFFu);
}

TEST_F(GraphPlayerTest, APressSendsOnPlayPauseAndARepaintPlayerDraw) {
  UIGraphPlayer* player = ShowPlayer();
  ASSERT_TRUE(player);
  player->ShowPlayerWnd(true);
  const HWND child = player->GetPlayerWnd();
  UiDriver::PumpUntilIdle();
  // Drops notifications raised while the window was shown, so only those from the clicks below are
  // counted.
  window_->notifications.clear();

  // Each click on the child window gives one OnPlayPause named after the control; the space key
  // afterwards adds none, so the count stays at 2.
  ASSERT_TRUE(UiDriver::ClickAt(child, POINT{40, 40}));
  ASSERT_TRUE(UiDriver::ClickAt(child, POINT{50, 50}));
  EXPECT_EQ(window_->Of(L"OnPlayPause"),
            (std::vector<std::wstring>{L"OnPlayPause:player", L"OnPlayPause:player"}));
  ASSERT_TRUE(UiDriver::PressKey(child, VK_SPACE));
  EXPECT_EQ(Count(L"OnPlayPause"), 2);

  // Invalidating the child forces a paint, which must add at least one PlayerDraw beyond the count
  // taken here.
  const int draws = Count(L"PlayerDraw");
  ::InvalidateRect(child, nullptr, FALSE);
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return Count(L"PlayerDraw") > draws; }));
  EXPECT_EQ(window_->Of(L"PlayerDraw").back(), L"PlayerDraw:player");
}

TEST_F(GraphPlayerTest, TheIBeamShowsOverTheControl) {
  UIGraphPlayer* player = ShowPlayer();
  ASSERT_TRUE(player);
  // Hovering over the player's centre in the parent window must set the I-beam there, as the
  // headless backend reports it.
  ASSERT_TRUE(UiDriver::MoveTo(window_->GetHWND(), Center(player)));
  auto* headless = DuiLib::HeadlessBackend::Current();
  ASSERT_TRUE(headless);
  EXPECT_EQ(::GetStandardCursorId(headless->GetWindowCursor(window_->GetHWND())), IDC_IBEAM);
}

TEST_F(GraphPlayerTest, ControlAndWindowOutliveEachOtherSafely) {
  // The control goes first: its window goes with it and says nothing more.
  {
    UIGraphPlayer* player = ShowPlayer();
    ASSERT_TRUE(player);
    const HWND child = player->GetPlayerWnd();
    // Removing the player from its layout destroys the control, and its child window must be gone
    // right away; pumping first lets queued messages for the dead handle run, and a frame sent to
    // that handle must then be refused.
    auto* layout = static_cast<DuiLib::CContainerUI*>(player->GetParent());
    ASSERT_TRUE(layout->Remove(player));
    EXPECT_FALSE(::IsWindow(child));
    UiDriver::PumpUntilIdle();
    EXPECT_FALSE(DuiLib::PresentVideoFrame(child, Solid(4, 4, 0xFF00FF00)));
  }
  // The window goes first (a page window closed around a living control).
  {
    UIGraphPlayer* player = ShowPlayer();
    ASSERT_TRUE(player);
    const HWND child = player->GetPlayerWnd();
    ::DestroyWindow(child);
    UiDriver::PumpUntilIdle();
    EXPECT_EQ(player->GetPlayerWnd(), nullptr);
    player->ShowPlayerWnd(true);  // nothing left to show
    window_->GetPaintManager()->UpdateLayout();
    ::DestroyWindow(window_->GetHWND());
    UiDriver::PumpUntilIdle();
  }
}

TEST_F(GraphPlayerTest, WithoutASystemBusThePlayerStillWorks) {
  UIGraphPlayer* player = ShowPlayer();
  ASSERT_TRUE(player);
  // With the bus address pointing nowhere, registering and unregistering session notifications
  // both fail, yet a click still gives exactly one OnPlayPause.
  EXPECT_FALSE(registerSessionNotification(player->GetPlayerWnd(), 0));
  EXPECT_FALSE(unregisterSessionNotification(player->GetPlayerWnd()));
  player->ShowPlayerWnd(true);
  ASSERT_TRUE(UiDriver::ClickAt(player->GetPlayerWnd(), POINT{5, 5}));
  EXPECT_EQ(Count(L"OnPlayPause"), 1);
}

// Starts a private bus that owns the login manager's name and answers GetSessionByPID with
// kSessionPath; the system bus address is switched to it before any player is shown.
class SessionNotificationTest : public GraphPlayerTest {
 protected:
  void SetUp() override {
    GraphPlayerTest::SetUp();
    ASSERT_TRUE(bus_.Start());
    // Held in a unique_ptr so it can be built once the bus has an address; as a later member it is
    // destroyed before the base's noBus_, so the variable is restored in reverse order.
    systemBus_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
    bus_.SetReply("org.freedesktop.login1.Manager", "GetSessionByPID", [](GVariant*) {
      return PrivateBus::Reply::Body(g_variant_new("(o)", kSessionPath));
    });
    ASSERT_TRUE(bus_.OwnName("org.freedesktop.login1"));
    // Keeps log messages so the tests can wait for lines logged by the player's session code.
    LogCapture::Start(LogCapture::Keep::kMessage);
  }
  void TearDown() override { LogCapture::Stop(); }

  // Registers through a new player and waits until the session is followed.
  UIGraphPlayer* ShowFollowingPlayer() {
    UIGraphPlayer* player = ShowPlayer();
    // The player must ask for the session of this process, passing its id as a one-element uint32
    // tuple.
    const auto call = bus_.WaitForCall("org.freedesktop.login1.Manager", "GetSessionByPID");
    EXPECT_TRUE(call);
    if (call) {
      EXPECT_EQ(call->arguments, "(uint32 " + std::to_string(::getpid()) + ",)");
    }
    // Waits for the line the player logs once it follows a session, then lets the bus settle its
    // subscriptions.
    EXPECT_TRUE(
        UiDriver::PumpUntil([] { return LogCapture::Has("session notifications follow"); }));
    // The bus learns the subscriptions of the answer's session.
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    // Starts every test with no recorded notifications, so exact counts below hold.
    window_->notifications.clear();
    return player;
  }
  void Emit(const char* path, const char* interface_name, const char* member,
            GVariant* parameters = nullptr) {
    // An assertion in a void helper returns only from the helper, so a failed emit is recorded but
    // the calling test goes on.
    ASSERT_TRUE(bus_.EmitSignal(path, interface_name, member, parameters));
  }

  PrivateBus bus_;
  std::unique_ptr<ScopedEnv> systemBus_;
};

TEST_F(SessionNotificationTest, LockAndUnlockOfThisSessionRedrawThePlayer) {
  UIGraphPlayer* player = ShowFollowingPlayer();
  ASSERT_TRUE(player);
  // Lock and Unlock of this session each add exactly one PlayerDraw.
  Emit(kSessionPath, "org.freedesktop.login1.Session", "Lock");
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return Count(L"PlayerDraw") == 1; }));
  Emit(kSessionPath, "org.freedesktop.login1.Session", "Unlock");
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return Count(L"PlayerDraw") == 2; }));
  // Another user's session is none of the player's business.
  Emit("/org/freedesktop/login1/session/_32", "org.freedesktop.login1.Session", "Lock");
  // A fixed wait rather than a condition, because the check is that nothing more arrives: the
  // count must stay at 2.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(Count(L"PlayerDraw"), 2);
  EXPECT_EQ(window_->Of(L"PlayerDraw").front(), L"PlayerDraw:player");
}

TEST_F(SessionNotificationTest, SleepAndWakeAreLogged) {
  ASSERT_TRUE(ShowFollowingPlayer());
  Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", TRUE));
  // PrepareForSleep(true) must log the first message but not the second; PrepareForSleep(false)
  // then logs the second, and neither one draws the player.
  EXPECT_TRUE(UiDriver::PumpUntil([] { return LogCapture::Has("系统休眠"); }));
  EXPECT_FALSE(LogCapture::Has("系统恢复"));
  Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", FALSE));
  EXPECT_TRUE(UiDriver::PumpUntil([] { return LogCapture::Has("系统恢复"); }));
  EXPECT_EQ(Count(L"PlayerDraw"), 0);
}

TEST_F(SessionNotificationTest, AGoneWindowIsNoLongerNotified) {
  UIGraphPlayer* player = ShowFollowingPlayer();
  ASSERT_TRUE(player);
  const HWND child = player->GetPlayerWnd();
  // A second window shares the connection and keeps it open.
  const HWND other = ShowSkin(kSkin)->Find<UIGraphPlayer>(L"player")->GetPlayerWnd();
  ::DestroyWindow(child);
  UiDriver::PumpUntilIdle();
  // A destroyed window is already unregistered, so unregistering it again fails, and a later Lock
  // records no PlayerDraw on the first window; the living window unregisters once, and a second
  // attempt fails.
  EXPECT_FALSE(unregisterSessionNotification(child));
  Emit(kSessionPath, "org.freedesktop.login1.Session", "Lock");
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
  EXPECT_EQ(Count(L"PlayerDraw"), 0);
  EXPECT_TRUE(unregisterSessionNotification(other));
  EXPECT_FALSE(unregisterSessionNotification(other));
}

TEST_F(SessionNotificationTest, WithoutASessionOnlyPowerMessagesArrive) {
  // GetSessionByPID answers with an error and XDG_SESSION_ID is overridden for this test, so the
  // player follows no session; it must log that and still receive the manager's PrepareForSleep.
  bus_.SetReply("org.freedesktop.login1.Manager", "GetSessionByPID", [](GVariant*) {
    return PrivateBus::Reply::Error("org.freedesktop.login1.NoSessionForPID", "none");
  });
  ScopedEnv noSession("XDG_SESSION_ID", "");
  ASSERT_TRUE(ShowPlayer());
  EXPECT_TRUE(UiDriver::PumpUntil([] { return LogCapture::Has("names no session"); }));
  Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", TRUE));
  EXPECT_TRUE(UiDriver::PumpUntil([] { return LogCapture::Has("系统休眠"); }));
}

}  // namespace
}  // namespace zl::test
