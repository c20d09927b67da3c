// The GTK window backend on a real X display: windows built from the demo
// skin receive input from the X server (xdotool), files dragged from another
// X client, activation changes, modal loops and the clipboard; what reaches
// the screen matches the headless rendering of the same skin.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"
#include "platform/orvo/image.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/drop_target.h"
#include "platform/skindo/window/gtk/deferred_theme.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_impl_base.h"
#include "platform/skindo/window/window_system.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"
#include "tests/support/x_display.h"

// Last: the X11 headers define macros that other headers trip over.
#include <gdk/gdkx.h>

namespace zl::test {
namespace {

using base::TimeDelta;
using DuiLib::WindowSystem;

// The demo skin folder in the source tree. SetUp makes it the resource path, and the screenshot
// test hands its demo.xml to the headless skin-shot tool and the spawned viewer.
const std::string kSkins = std::string(ZL_SOURCE_DIR) + "/tests/platform/skindo/skins/demo";
// ShowDemo places the window here. Tests compare the GDK origin with it, and the screenshot is
// read from the root window starting at this point.
constexpr POINT kOrigin{40, 30};

// Records every notification as "type:sender name" so that tests can wait for one particular
// control's event with Got.
class DemoWindow : public DuiLib::WindowImplBase {
 public:
  void Notify(DuiLib::TNotifyUI& msg) override {
    // A notification without a sender is recorded as "type:" with an empty name.
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : L"";
    notifications.push_back(msg.sType + L":" + name);
  }
  // A linear search that ignores order and duplicates, so a repeated click still matches.
  bool Got(const std::wstring& entry) const {
    return std::find(notifications.begin(), notifications.end(), entry) != notifications.end();
  }
  std::vector<std::wstring> notifications;

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"demo.xml"; }
  const wchar_t* GetWindowClassName() const override { return L"GtkDemo"; }
};

class GtkBackendTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the GTK backend is chosen before any fixture
  // exists.
  static void SetUpTestSuite() { UseGtkBackend(); }

  void SetUp() override {
    // This is true only for the first test of this suite that runs in the process, because the
    // static flag is set right after it is read. The theme tests skip otherwise.
    first_in_process_ = !any_test_ran_;
    any_test_ran_ = true;
    // lock_ is taken when the fixture is constructed, and the test stops here if it is not held.
    ASSERT_TRUE(lock_.held());
    // Current() is null when GTK could not reach an X display, so the test fails with that
    // message.
    ASSERT_TRUE(DuiLib::GtkBackend::Current()) << "needs an X display";
    // Skin files such as demo.xml and demo_status.xml are looked up under kSkins from here on.
    DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
        base::UTF8ToWide(kSkins));
  }

  // The demo window, shown at kOrigin and mapped on the X server.
  HWND ShowDemo(DemoWindow& window) {
    // The size is zero, so the window takes its size from the skin; the first test expects a width
    // of 680. A failed Create makes ShowDemo return null, and every caller asserts on that.
    const HWND hwnd = window.Create(nullptr, L"gtk-demo", WS_POPUP, 0, kOrigin.x, kOrigin.y, 0, 0);
    if (!hwnd) return nullptr;
    ::SetWindowPos(hwnd, nullptr, kOrigin.x, kOrigin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    window.ShowWindow(true, true);
    // Returns only once the X server has mapped the window, so xdotool clicks and root-window
    // screenshots hit a window that is actually shown.
    WaitUntilMapped(hwnd);
    return hwnd;
  }

  static POINT ScreenCenter(HWND hwnd, const std::wstring& name) {
    return ScreenCenterOf(hwnd, name);
  }

  static bool ClickAt(POINT screen) { return ClickOnScreen(screen); }

  DisplayLock lock_;
  base::MessageLoopForUI loop_;
  // No earlier test of this process has shown a window (ctest runs one test
  // per process).
  bool first_in_process_ = false;
  // Shared by all tests in the process, which lets first_in_process_ tell the first test apart
  // from the rest.
  static inline bool any_test_ran_ = false;
};

TEST_F(GtkBackendTest, WindowAppearsAndAClickReachesTheButton) {
  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  GtkWidget* widget = DuiLib::GtkBackend::Current()->GetGtkWindow(hwnd);
  ASSERT_TRUE(widget);
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(widget)));
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  EXPECT_EQ(x, kOrigin.x);
  EXPECT_EQ(y, kOrigin.y);
  // 680 comes from the skin, because ShowDemo passed a zero size.
  EXPECT_EQ(gdk_window_get_width(gtk_widget_get_window(widget)), 680);

  // The click goes through the X server at the control's centre in screen coordinates, so it also
  // exercises GTK's event delivery and the coordinate mapping back to the control.
  ASSERT_TRUE(ClickAt(ScreenCenter(hwnd, L"btn_cancel")));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return window.Got(L"click:btn_cancel"); }));
  EXPECT_FALSE(window.Got(L"click:btn_start"));
  // A disabled button stays silent.
  ASSERT_TRUE(ClickAt(ScreenCenter(hwnd, L"btn_disabled")));
  // There is no event to wait for when nothing should happen, so the loop is pumped for a fixed
  // 200 ms and then the absence is checked.
  UiDriver::PumpFor(TimeDelta::FromMilliseconds(200));
  EXPECT_FALSE(window.Got(L"click:btn_disabled"));
  ::DestroyWindow(hwnd);
}

// A press can come before the first paint, whose layout puts the controls in
// their places: it still reaches the control under it.
TEST_F(GtkBackendTest, AClickBeforeTheFirstPaintReachesTheButton) {
  // A first, fully shown window is used only to learn the button's window-relative centre after
  // layout. The second window has the same skin, so the point is valid for it too.
  POINT center{};
  {
    DemoWindow laid_out;
    const HWND hwnd = ShowDemo(laid_out);
    ASSERT_TRUE(hwnd);
    const std::optional<POINT> found = UiDriver::CenterOf(hwnd, L"btn_cancel");
    ASSERT_TRUE(found);
    center = *found;
    ::DestroyWindow(hwnd);
  }
  DemoWindow window;
  // This window is created and shown without ShowDemo, so nothing waits for it to be mapped or
  // painted.
  const HWND hwnd = window.Create(nullptr, L"gtk-demo", WS_POPUP, 0, kOrigin.x, kOrigin.y, 0, 0);
  ASSERT_TRUE(hwnd);
  window.ShowWindow(true, true);
  // The window holds an overlay, which holds the drawing area.
  GtkWidget* overlay =
      gtk_bin_get_child(GTK_BIN(DuiLib::GtkBackend::Current()->GetGtkWindow(hwnd)));
  ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
  GtkWidget* area = gtk_bin_get_child(GTK_BIN(overlay));
  ASSERT_TRUE(GTK_IS_DRAWING_AREA(area));
  // This guards the premise: if a "windowinit" notification had already arrived, the layout would
  // be done and the test would prove nothing.
  ASSERT_TRUE(
      std::none_of(window.notifications.begin(), window.notifications.end(),
                   [](const std::wstring& entry) { return entry.starts_with(L"windowinit"); }))
      << "the window was laid out before the press";
  // The press and release are fed straight to the drawing area, not through the X server, so they
  // are handled before any paint the server would trigger. The coordinates are relative to the
  // area's GdkWindow.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so one is taken here to balance it.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    event->button.x = center.x;
    event->button.y = center.y;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gtk_widget_event(area, event);
    gdk_event_free(event);
  }
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return window.Got(L"click:btn_cancel"); }));
  ::DestroyWindow(hwnd);
}

TEST_F(GtkBackendTest, TypedTextReachesTheFocusedEdit) {
  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  // The cast relies on the skin declaring edit_account as an edit control; FindControl returns
  // null when the name is missing.
  auto* edit = static_cast<DuiLib::CEditUI*>(UiDriver::FindControl(hwnd, L"edit_account"));
  ASSERT_TRUE(edit);
  ASSERT_TRUE(ClickAt(ScreenCenter(hwnd, L"edit_account")));
  // The result is not asserted. If focus never arrives, the text check below fails instead.
  UiDriver::PumpUntil([&] { return edit->IsFocused(); });
  // ctrl+a followed by BackSpace clears any text the skin put in the field, so the comparison
  // below sees only the typed string.
  ASSERT_EQ(Xdotool({"key", "--delay", "20", "ctrl+a", "BackSpace"}), 0);
  // xdotool maps each character that has no key for the moment it types it;
  // a slow client must read the key before the next one is mapped.
  ASSERT_EQ(Xdotool({"type", "--delay", "150", "ab1 上传"}), 0);
  // On failure the actual text is printed as UTF-8.
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return edit->GetText() == L"ab1 上传"; }))
      << base::WideToUTF8(edit->GetText());
  ::DestroyWindow(hwnd);
}

// Records what a drop brings.
class RecordingDropTarget : public IDropTarget {
 public:
  // The counts only go up and down, and nothing is ever deleted, since the object lives on the
  // test's stack. The drop test expects the count to be back at 0 once it has revoked and
  // destroyed, meaning every AddRef was matched by a Release.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    entered = true;
    *effect = DROPEFFECT_COPY;
    // Entering without a data object is reported as failure, although the effect is still set to
    // copy.
    return data ? S_OK : E_FAIL;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    // GetFiles fills files. The test waits for this vector to become non-empty, so Drop is the
    // last step it observes.
    data->GetFiles(&files);
    // The point arrives in screen coordinates; the test compares it with a screen point built from
    // kOrigin.
    at = point;
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  int refs = 0;
  bool entered = false;
  std::vector<std::wstring> files;
  POINTL at{0, 0};
};

// The other X client of the tests: a window near the demo window's corner.
constexpr POINT kSourceAt{900, 600};

// The file name mixes non-ASCII characters and a space. The source sends it as a file URI, so the
// test checks that the backend turns the URI back into the exact path.
TEST_F(GtkBackendTest, FileDraggedFromAnotherClientArrivesAsPaths) {
  TempDir dir;
  const auto file = dir.path() / "旅行 video.mp4";
  WriteTextFile(file, "x");
  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  RecordingDropTarget target;
  ASSERT_EQ(::RegisterDragDrop(hwnd, &target), S_OK);
  // This starts the separate drag-source client at kSourceAt. An empty id means its X window was
  // not found.
  DragSource source(ZL_DRAG_SOURCE, file.string(), kSourceAt);
  ASSERT_FALSE(source.id().empty());

  // The drop point is (340, 230) on screen, inside the demo window.
  const POINT drop{kOrigin.x + 300, kOrigin.y + 200};
  ASSERT_TRUE(source.DragTo(drop));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !target.files.empty(); }));
  EXPECT_TRUE(target.entered);
  EXPECT_EQ(target.files, (std::vector<std::wstring>{base::UTF8ToWide(file.string())}));
  EXPECT_EQ(target.at.x, drop.x);
  EXPECT_EQ(target.at.y, drop.y);
  ::RevokeDragDrop(hwnd);
  ::DestroyWindow(hwnd);
  // The count is back to 0, so the backend released every reference it took on the target.
  EXPECT_EQ(target.refs, 0);
}

TEST_F(GtkBackendTest, PopUpClosesWhenAnotherWindowIsActivated) {
  TempDir dir;
  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  // The other client is only something to activate. Its file is never dragged, so "none" is never
  // created.
  DragSource other(ZL_DRAG_SOURCE, (dir.path() / "none").string(), kSourceAt);
  ASSERT_FALSE(other.id().empty());
  ASSERT_TRUE(ClickAt(ScreenCenter(hwnd, L"combo_category")));
  // Clicking the combo opens its list as a separate window of class ComboWnd.
  ASSERT_TRUE(UiDriver::PumpUntil([] { return UiDriver::FindWindowByClass(L"ComboWnd"); }));
  const HWND popup = UiDriver::FindWindowByClass(L"ComboWnd");
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return ::GetActiveWindow() == popup; }));
  // On a loaded machine the X server may hand the pop-up its focus late: wait
  // for it, or the other client's focus would be taken back.
  EXPECT_TRUE(WaitForXFocus(popup));

  // --sync waits until the X server has moved the focus to the other client. The pop-up must then
  // close, and the app must have no active window.
  ASSERT_EQ(Xdotool({"windowfocus", "--sync", other.id()}), 0);
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(popup); }));
  EXPECT_EQ(::GetActiveWindow(), nullptr);
  ::DestroyWindow(hwnd);
}

// A second window class with a smaller skin, used as the modal dialog.
class SmallDialog : public DuiLib::WindowImplBase {
 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"demo_status.xml"; }
  const wchar_t* GetWindowClassName() const override { return L"GtkModal"; }
};

TEST_F(GtkBackendTest, ModalWindowBlocksItsOwner) {
  DemoWindow owner;
  const HWND hwnd = ShowDemo(owner);
  ASSERT_TRUE(hwnd);
  SmallDialog dialog;
  // The owner is hwnd, which is the window the modal loop must block.
  const HWND modal = dialog.Create(hwnd, L"modal", WS_POPUP, 0, 700, 40, 300, 200);
  ASSERT_TRUE(modal);
  bool owner_sensitive = true, clicked_through = true, owner_active = true;
  // The task fires 500 ms later, inside RunModalLoop's nested loop, so it observes the owner while
  // the dialog is modal. The references it captures stay valid because RunModalLoop returns only
  // after this task closes the dialog.
  loop_.task_runner()->PostDelayedTask(FROM_HERE, base::Closure([&] {
                                         GtkWidget* widget =
                                             DuiLib::GtkBackend::Current()->GetGtkWindow(hwnd);
                                         // Reads the owner's GTK sensitivity while the dialog is
                                         // modal; the test expects it to be false.
                                         owner_sensitive = gtk_widget_get_sensitive(widget);
                                         ClickAt(ScreenCenter(hwnd, L"btn_cancel"));
                                         // Pumping inside the task gives the click time to reach
                                         // the owner, if it would at all.
                                         UiDriver::PumpFor(TimeDelta::FromMilliseconds(300));
                                         clicked_through = owner.Got(L"click:btn_cancel");
                                         owner_active = ::GetActiveWindow() == hwnd;
                                         ::PostMessage(modal, WM_CLOSE, 7, 0);
                                       }),
                                       TimeDelta::FromMilliseconds(500));
  EXPECT_EQ(WindowSystem::Get().RunModalLoop(modal), 7u);
  EXPECT_FALSE(owner_sensitive);
  EXPECT_FALSE(clicked_through);
  EXPECT_FALSE(owner_active);
  // After the loop the owner is expected to be sensitive again and, shortly after, to be the
  // active window once more.
  EXPECT_TRUE(gtk_widget_get_sensitive(DuiLib::GtkBackend::Current()->GetGtkWindow(hwnd)));
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return ::GetActiveWindow() == hwnd; }));
  ::DestroyWindow(hwnd);
}

TEST_F(GtkBackendTest, MessagePostedFromAnotherThreadArrives) {
  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  std::atomic<bool> posted{false};
  // The thread is joined before the check, so the atomic holds PostMessage's result. WM_CLOSE must
  // then be handled on the UI loop, which destroys the window.
  std::thread([&] { posted = ::PostMessage(hwnd, WM_CLOSE, 0, 0); }).join();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(UiDriver::PumpUntil([&] { return !::IsWindow(hwnd); }));
}

TEST_F(GtkBackendTest, ScreenMatchesTheHeadlessRendering) {
  TempDir dir;
  const std::string reference = (dir.path() / "headless.png").string();
  // Renders the same skin headlessly into reference with LSan suppressions, discarding the tool's
  // output; only its exit code is checked.
  const std::string command = std::string("LSAN_OPTIONS=suppressions=") + ZL_SOURCE_DIR +
                              "/tests/support/lsan.supp " + ZL_SKIN_SHOT + " " + kSkins +
                              "/demo.xml " + reference + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto expected = Orvo::Image::Load(reference);
  ASSERT_TRUE(expected);

  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  // The pointer away from the window, so nothing is hot.
  ASSERT_EQ(Xdotool({"mousemove", "--sync", "1200", "1000"}), 0);
  UiDriver::PumpFor(TimeDelta::FromMilliseconds(300));
  GdkWindow* root = gdk_get_default_root_window();
  // The root window holds what the X server shows, so the capture includes the window's frame as
  // the screen shows it.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_window(root, kOrigin.x, kOrigin.y, expected->width(), expected->height());
  ASSERT_TRUE(pixbuf);
  auto shot = Orvo::Image::FromPixbuf(pixbuf);
  g_object_unref(pixbuf);
  // The capture is saved next to the reference so the two can be compared by eye.
  shot->writePng((dir.path() / "screen.png").string());
  int compared = 0, different = 0;
  for (int y = 0; y < expected->height(); ++y)
    for (int x = 0; x < expected->width(); ++x) {
      const auto want = expected->pixel(x, y);
      if (Orvo::AlphaOf(want) != 255) continue;  // round corners: no RGBA visual here
      const auto got = shot->pixel(x, y);
      ++compared;
      // The difference is the largest of the three channel gaps. For example, wanting (200, 100,
      // 50) and getting (190, 130, 50) gives 30, which is over 24 and counts as different.
      const int diff = std::max({std::abs(int(Orvo::RedOf(want)) - int(Orvo::RedOf(got))),
                                 std::abs(int(Orvo::GreenOf(want)) - int(Orvo::GreenOf(got))),
                                 std::abs(int(Orvo::BlueOf(want)) - int(Orvo::BlueOf(got)))});
      if (diff > 24) ++different;
    }
  // At least nine tenths of the reference pixels must be opaque, and therefore compared, so the
  // check cannot pass on a mostly skipped image.
  EXPECT_GT(compared, expected->width() * expected->height() * 9 / 10);
  // Fewer than 1 % may differ; with integer division, 1000 compared pixels allow at most 9.
  EXPECT_LT(different, compared / 100) << different << " of " << compared << " pixels differ";
  // The picture came from memory the server maps from a file (this X server
  // takes one).
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
  // Looks for a mapping named /memfd:zl-window in this process, which shows the window's pixels
  // went through that memfd.
  EXPECT_NE(mapped.find("/memfd:zl-window"), std::string::npos);
  ::DestroyWindow(hwnd);
}

// Padding GTK's theme gives a widget; the stand-in theme gives none.
int ThemePadding(GtkWidget* widget) {
  GtkBorder padding{};
  gtk_style_context_get_padding(gtk_widget_get_style_context(widget), GTK_STATE_FLAG_NORMAL,
                                &padding);
  return padding.left + padding.top;
}

// Uses a throwaway button: the floating reference is sunk so that destroy does not free it before
// the final unref.
int ButtonPadding() {
  GtkWidget* button = gtk_button_new_with_label("button");
  g_object_ref_sink(button);
  const int padding = ThemePadding(button);
  gtk_widget_destroy(button);
  g_object_unref(button);
  return padding;
}

// The windows draw themselves, so GTK's theme is parsed after the first paint;
// GTK's own widgets have their look from then on.
TEST_F(GtkBackendTest, TheThemeLoadsOnceAWindowHasPainted) {
  // Only a process that has shown no window yet still has the theme deferred.
  if (!first_in_process_) GTEST_SKIP() << "a window painted earlier in this process";
  EXPECT_TRUE(DuiLib::gtk::ThemeDeferred());
  EXPECT_EQ(ButtonPadding(), 0);
  DemoWindow window;
  const HWND hwnd = ShowDemo(window);
  ASSERT_TRUE(hwnd);
  // The theme loads after the paint, inside the loop, so the test pumps until the deferral ends.
  EXPECT_TRUE(UiDriver::PumpUntil([] { return !DuiLib::gtk::ThemeDeferred(); }));
  EXPECT_GT(ButtonPadding(), 0);
  ::DestroyWindow(hwnd);
}

// Where GTK shows its own widgets before any window has painted, the theme is
// loaded first.
TEST_F(GtkBackendTest, AMenuBeforeTheFirstPaintHasTheTheme) {
  if (!first_in_process_) GTEST_SKIP() << "a window painted earlier in this process";
  ASSERT_TRUE(DuiLib::gtk::ThemeDeferred());
  DuiLib::GtkBackend* backend = DuiLib::GtkBackend::Current();
  int item_padding = -1;
  // The task runs 300 ms later, inside RunPopupMenu's nested loop. It reads the first item's theme
  // padding and then deactivates the menu, which ends the popup.
  loop_.task_runner()->PostDelayedTask(FROM_HERE, base::Closure([&] {
                                         GtkWidget* menu = backend->active_menu();
                                         // Without an active menu the task does nothing,
                                         // item_padding stays -1 and the final check fails.
                                         if (!menu) return;
                                         GList* items =
                                             gtk_container_get_children(GTK_CONTAINER(menu));
                                         if (items)
                                           item_padding = ThemePadding(GTK_WIDGET(items->data));
                                         g_list_free(items);
                                         gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
                                       }),
                                       TimeDelta::FromMilliseconds(300));
  DuiLib::MenuItem item;
  item.id = 1;
  item.text = L"上传";
  // The menu is closed without a choice, so 0 is expected rather than the item's id 1.
  EXPECT_EQ(backend->RunPopupMenu(nullptr, {item}, POINT{200, 200}), 0u);
  // Showing the menu loaded the theme even though no window had painted.
  EXPECT_FALSE(DuiLib::gtk::ThemeDeferred());
  EXPECT_GT(item_padding, 0);
}

TEST_F(GtkBackendTest, ClipboardHoldsCopiedText) {
  // Copying is expected to return true for text and false for null, and the text must read back
  // unchanged as a wide string.
  EXPECT_TRUE(copy_to_clipboard("上传 link https://example.cn/v/1"));
  EXPECT_EQ(DuiLib::GetClipboardText(), L"上传 link https://example.cn/v/1");
  EXPECT_FALSE(copy_to_clipboard(nullptr));
}

}  // namespace
}  // namespace zl::test

namespace zl::test {
namespace {

TEST_F(GtkBackendTest, SkinShotShowsASkinInAWindowUntilItIsClosed) {
  const std::string skin = kSkins + "/demo.xml";
  std::vector<std::string> args{ZL_SKIN_SHOT, skin, "--window"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for waitpid here. The pid is reaped and then closed
  // on every path below.
  ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                            nullptr, &pid, nullptr));
  std::string id;
  // xdotool waits, bounded by timeout to 20 s, for a visible window whose name is exactly
  // "skin-shot". It prints one window id per line, and the loop keeps pumping meanwhile.
  RunPumping(
      {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^skin-shot$"},
      &id);
  EXPECT_FALSE(id.empty());
  int status = -1;
  // With WNOHANG, waitpid returns 0 while the child is still running, so the viewer stays up until
  // it is told to close.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still showing";
  // Takes only the first id, focuses it and sends Escape, which is expected to end the viewer.
  ASSERT_EQ(Xdotool({"windowfocus", "--sync", id.substr(0, id.find('\n')), "key", "Escape"}), 0);
  bool ended = UiDriver::PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                   TimeDelta::FromSeconds(10));
  // If the viewer does not exit in time, it is killed and reaped with a blocking wait so that no
  // child is left behind.
  if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace zl::test
