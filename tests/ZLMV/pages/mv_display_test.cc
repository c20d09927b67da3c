// The maker on a virtual display with the GTK backend: the editor opened by
// a real click, two photos dragged in from another X client, played (two
// captures of the screen differ), produced by the worker, and the video's
// row in the my-videos tab. Screenshots go to ZL_MV_SHOT_DIR.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "ZLMV/PageMV.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMV/Workspace/Workspace.h"
#include "ZLUtils/CommonUI/UIGraphPlayer.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMV/pages/mv_pages_fixture.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/ui_driver.h"
#include "tests/support/x_display.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

// A part of the screen, as the X server shows it.
struct Capture {
  // Released with g_object_unref when the Capture goes; it stays null when the grab fails, and the
  // tests check that before sampling.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf{nullptr, g_object_unref};

  // Grabs the rectangle from the root window, so it holds whatever lies on top at those screen
  // coordinates, not one window's own drawing. Width and height are right minus left and bottom
  // minus top.
  static Capture Of(RECT screen) {
    Capture capture;
    capture.pixbuf.reset(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screen.left,
                                                    screen.top, screen.right - screen.left,
                                                    screen.bottom - screen.top));
    return capture;
  }
  // Reads one pixel as 0xRRGGBB. The row offset uses the rowstride, which may pad rows, and the
  // column offset uses the channel count, so a 4-channel pixbuf skips its alpha byte. Example: x =
  // 3 in a 3-channel image starts at byte 9 of its row.
  uint32_t Pixel(int x, int y) const {
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf.get()) +
                      y * gdk_pixbuf_get_rowstride(pixbuf.get()) +
                      x * gdk_pixbuf_get_n_channels(pixbuf.get());
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
  // Colours of a 16 x 16 grid of samples.
  std::vector<uint32_t> Samples() const {
    // Each sample sits at the centre of one of 16 equal columns and rows. Column i is at
    // w*(2i+1)/32, so in a 320-wide grab i = 0 gives 10 and i = 15 gives 310. Columns are the
    // outer loop, so two captures compare equal only if every sample matches in place.
    std::vector<uint32_t> samples;
    const int w = gdk_pixbuf_get_width(pixbuf.get());
    const int h = gdk_pixbuf_get_height(pixbuf.get());
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j)
        samples.push_back(Pixel(w * (2 * i + 1) / 32, h * (2 * j + 1) / 32));
    return samples;
  }
  // Writes a PNG and returns false when gdk_pixbuf_save fails; the tests turn that into an EXPECT
  // failure.
  bool Save(const std::string& path) const {
    return gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr);
  }
};

// The control's rect is in the client coordinates of its holder window. Its top-left corner is
// moved through ClientToScreen, and its width and height are kept. Example: a 100 x 40 control at
// (10, 20) in a holder whose client origin is at (300, 200) becomes (310, 220)-(410, 260).
RECT ScreenRectOf(HWND window, const std::wstring& name) {
  const HWND holder = UiDriver::WindowOf(window, name);
  RECT rect = UiDriver::FindControl(window, name)->GetPos();
  POINT corner{rect.left, rect.top};
  ::ClientToScreen(holder, &corner);
  return RECT{corner.x, corner.y, corner.x + rect.right - rect.left,
              corner.y + rect.bottom - rect.top};
}

class MVDisplayTest : public MVPagesTest {
 protected:
  // Writes a 640 x 360 picture under work(), ORing base with x scaled into the second-lowest byte
  // (0 to 254) and y scaled into the lowest byte (0 to 159). The shifts bind tighter than the ORs.
  // Example: pixel (320, 180) with base 0xFFE00000 is 0xFFE07F50.
  fs::path Gradient(const std::string& name, uint32_t base) const {
    const fs::path path = work() / name;
    trimora_test::WritePicture(path, 640, 360, "png", [base](int x, int y) {
      return base | static_cast<uint32_t>(x * 255 / 640) << 8 |
             static_cast<uint32_t>(y * 160 / 360);
    });
    return path;
  }

  void SetUp() override {
    // The backend is chosen before the base SetUp runs, and the worker is switched on after it.
    UseGtkBackend();
    MVPagesTest::SetUp();
    UseWorker(true);
  }
  // Every test first asserts that this lock is held and stops if it is not.
  DisplayLock lock_;
};

TEST_F(MVDisplayTest, DraggedPhotosPlayAndTheWorkersVideoIsListed) {
  ASSERT_TRUE(lock_.held());
  // Screenshots and screen captures go under ZL_MV_SHOT_DIR, which is created if it is absent.
  const fs::path shots(ZL_MV_SHOT_DIR);
  fs::create_directories(shots);
  const fs::path out = work() / "videos";
  fs::create_directories(out);
  // Gradients: the template's slow zoom moves them on the screen.
  const fs::path red = Gradient("red.png", 0xFFE00000);
  const fs::path blue = Gradient("blue.png", 0xFF0000E0);
  LoadClient(false);
  ASSERT_TRUE(WaitUntilMapped(MainWindow()));
  ASSERT_TRUE(ShowMainTab(L"创作", L"btn_mv"));
  UiDriver::PumpUntilIdle();

  // Set by the editor callback, so the final wait can tell an editor that closed apart from one
  // that never appeared.
  bool opened = false;
  // The handler is registered before the click on btn_mv that opens the editor, so it is ready
  // when the window comes up.
  UiDriver::WhenWindow(
      Editor,
      [&](HWND editor) {
        opened = true;
        ASSERT_TRUE(WaitUntilMapped(editor));
        // The editor lies over the main window; the sources lie beside it.
        RECT frame{};
        ::GetWindowRect(editor, &frame);
        const POINT target = ScreenCenterOf(editor, L"timeline");
        int expected = 0;
        // Each photo gets its own source, placed 20 px right of the editor's right edge. expected
        // counts the drops so far; the test waits until the workspace holds exactly that many, so
        // the second drag starts only after the first has landed.
        for (const fs::path& photo : {red, blue}) {
          DragSource source(ZL_DRAG_SOURCE, photo.string(),
                            POINT{frame.right + 20, frame.top + 20});
          ASSERT_FALSE(source.id().empty());
          ASSERT_TRUE(source.DragTo(target));
          ++expected;
          ASSERT_TRUE(UiDriver::PumpUntil([&] { return Ws()->getPhotoCount() == expected; },
                                          base::TimeDelta::FromSeconds(20)))
              << Ws()->getPhotoCount();
        }

        // Play: two captures of the player on the screen differ; neither is blank.
        const RECT player = ScreenRectOf(editor, L"player");
        ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"play_pause")));
        // This is a lexical compare on wide strings, which orders times correctly only because the
        // label is zero-padded as HH:MM:SS.
        ASSERT_TRUE(UiDriver::PumpUntil([&] { return Text(editor, L"lb_cur_time") >= L"00:00:01"; },
                                        base::TimeDelta::FromSeconds(30)));
        // The two captures are taken 1.5 s apart while the player runs.
        const Capture first = Capture::Of(player);
        UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(1500));
        const Capture second = Capture::Of(player);
        ASSERT_TRUE(first.pixbuf && second.pixbuf);
        for (const Capture* capture : {&first, &second}) {
          const auto samples = capture->Samples();
          // More than one distinct colour among the 256 samples means the player shows more than a
          // flat fill.
          EXPECT_GT(std::set<uint32_t>(samples.begin(), samples.end()).size(), 1u);
        }
        // The samples differ in place, so the picture moved between the two captures.
        EXPECT_NE(first.Samples(), second.Samples());
        EXPECT_TRUE(second.Save((shots / "mv-player.png").string()));
        EXPECT_TRUE(UiDriver::SaveScreenshot(editor, (shots / "mv-editor.png").string()));
        // A second click on the same button pauses the player before output starts.
        ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"play_pause")));

        // The worker produces it.
        ASSERT_TRUE(Output(editor, L"屏幕上的MV", out));
        // The real worker may take up to 400 s before a production is listed.
        ASSERT_TRUE(UiDriver::PumpUntil([] { return !Productions().empty(); },
                                        base::TimeDelta::FromSeconds(400)));
        // The state tests show that tab 0 is where the editor sits once output is over.
        EXPECT_TRUE(WaitForMvTab(editor, 0));
        ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"btn_close")));
      },
      kSlow);
  ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(MakerWindow(), L"btn_mv")));
  // The 500 s wait covers the whole callback, including its 400 s production wait.
  ASSERT_TRUE(
      UiDriver::PumpUntil([&] { return opened && !Editor(); }, base::TimeDelta::FromSeconds(500)));

  // The row in the my-videos tab.
  ASSERT_TRUE(ShowMainTab(L"我的", L"myvideo_options"));
  auto* options =
      dynamic_cast<DuiLib::CContainerUI*>(UiDriver::FindControl(MainWindow(), L"myvideo_options"));
  // Every option whose text matches is clicked at its centre, converted from its holder's client
  // coordinates to the screen.
  for (int i = 0; i < options->GetCount(); ++i) {
    DuiLib::CControlUI* option = options->GetItemAt(i);
    if (option->GetText() != L"已创作") continue;
    const HWND holder = UiDriver::WindowOf(MainWindow(), L"myvideo_options");
    POINT centre{(option->GetPos().left + option->GetPos().right) / 2,
                 (option->GetPos().top + option->GetPos().bottom) / 2};
    ::ClientToScreen(holder, &centre);
    ASSERT_TRUE(ClickOnScreen(centre));
  }
  ASSERT_TRUE(UiDriver::PumpUntil([&] {
    auto* list = dynamic_cast<DuiLib::CListUI*>(
        UiDriver::FindControl(MainWindow(), L"list_maker_production"));
    // Waits until the productions list is shown and holds exactly one row.
    return list && list->IsVisible() && list->GetCount() == 1;
  }));
  // A short pause lets the row paint before the screenshot.
  UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(500));
  EXPECT_TRUE(UiDriver::SaveScreenshot(MainWindow(), (shots / "mv-productions.png").string()));
  // The production's path is the output folder, the name given at output, and ".mp4".
  EXPECT_EQ(Productions(), std::vector<std::wstring>{W(out / "屏幕上的MV.mp4")});
}

TEST_F(MVDisplayTest, ATurnedAndSubtitledPhotoShowsTheSameOnTheTimelineWhenReopened) {
  ASSERT_TRUE(lock_.held());
  const fs::path shots(ZL_MV_SHOT_DIR);
  fs::create_directories(shots);
  const fs::path photo = Gradient("photo.png", 0xFFE00000);
  LoadClient(false);
  ASSERT_TRUE(WaitUntilMapped(MainWindow()));
  // The timeline as the screen shows it once every thumbnail has landed.
  const auto timelineOnScreen = [&](HWND editor) {
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    EXPECT_TRUE(UiDriver::PumpUntil([&] {
      for (int i = 0; i < timeline->elementCount(); ++i)
        if (!timeline->HasThumbnail(i)) return false;
      return timeline->elementCount() > 0;
    }));
    UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(300));
    return Capture::Of(ScreenRectOf(editor, L"timeline"));
  };
  // Converts a point from the timeline holder's client coordinates to the screen. The point is
  // taken by value, so the caller's copy stays untouched.
  const auto toScreen = [](HWND editor, POINT point) {
    ::ClientToScreen(UiDriver::WindowOf(editor, L"timeline"), &point);
    return point;
  };
  std::vector<uint32_t> before;
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(WaitUntilMapped(editor));
    ASSERT_TRUE(DropOnEditor(editor, {photo}));
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    // Element indexes include the timeline's leading elements. The only photo is therefore the
    // last element, while its workspace entry id is kFirstPhotoEntryId.
    const int last = timeline->elementCount() - 1;
    const int id = kFirstPhotoEntryId;
    const RECT box = timeline->ElementRect(last);
    // A click at the element's centre selects it; the wait confirms the selection by entry id.
    ASSERT_TRUE(ClickOnScreen(
        toScreen(editor, POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2})));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->selection() == id; }));

    // Turned a quarter clockwise in the image editor.
    UiDriver::WhenWindow(
        [] { return UiDriver::FindWindowByTitle(L"wnd_image_editor.xml"); },
        [&](HWND dialog) {
          ASSERT_TRUE(WaitUntilMapped(dialog));
          ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(dialog, L"btn_rotate_clockwise")));
          UiDriver::PumpUntilIdle();
          ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(dialog, L"btn_ok")));
        },
        kSlow);
    // The dialog handler above is in place before this click opens the image editor.
    ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"rotate_pic")));
    MVPhoto turned;
    // The rotation reaches the workspace only after the dialog's OK has been handled, hence the
    // wait.
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return Ws()->getPhoto(0, &turned) && turned.rotation == 90; }, kSlow));

    // A subtitle through the timeline's subtitle button.
    POINT button{-1, -1};
    // Scans every point of the element's box until HitTest reports the subtitle region, letting
    // idle work run between tries. The click point is 4 px inside the first hit. If nothing is
    // found, button stays at -1 and the next assert stops the test.
    UiDriver::PumpUntil([&] {
      UiDriver::PumpUntilIdle();
      for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
          if (timeline->HitTest(POINT{x, y}) == TimelineUI::kRegionSubtitle) {
            button = {x + 4, y + 4};
            return true;
          }
      return false;
    });
    ASSERT_GE(button.x, 0);
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_subtitle_editor.xml"); },
                         [&](HWND dialog) {
                           ASSERT_TRUE(WaitUntilMapped(dialog));
                           ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(dialog, L"btn_add")));
                           UiDriver::PumpUntilIdle();
                           ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(dialog, L"btn_save")));
                         },
                         kSlow);
    // Clicking the subtitle region opens the dialog whose handler is registered just above; its
    // saved line must reach the photo's entry.
    ASSERT_TRUE(ClickOnScreen(toScreen(editor, button)));
    std::vector<MVSubtitle> subtitles;
    ASSERT_TRUE(UiDriver::PumpUntil(
        [&] { return Ws()->getSubtitles(id, &subtitles) && !subtitles.empty(); }, kSlow));
    ASSERT_TRUE(timeline->IsEdited(last));
    // The pointer off the strip, so both captures show it alike.
    ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"lb_total_time")));
    const Capture shot = timelineOnScreen(editor);
    ASSERT_TRUE(shot.pixbuf);
    EXPECT_TRUE(shot.Save((shots / "mv-timeline-before.png").string()));
    // The samples are kept outside the lambda. They are checked for emptiness afterwards, so a
    // failed first session is not compared as an empty capture.
    before = shot.Samples();
  }));
  ASSERT_FALSE(before.empty());
  // Waits for the first editor to close, so InEditor opens a fresh one that loads the saved
  // project.
  ASSERT_TRUE(UiDriver::PumpUntil([] { return Editor() == nullptr; }));
  ASSERT_TRUE(InEditor([&](HWND editor) {
    ASSERT_TRUE(WaitUntilMapped(editor));
    ASSERT_EQ(Ws()->getPhotoCount(), 1);
    // Reopened, the last photo is selected again, as after adding it.
    auto* timeline = dynamic_cast<TimelineUI*>(UiDriver::FindControl(editor, L"timeline"));
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->selection() == kFirstPhotoEntryId; }));
    ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"lb_total_time")));
    const Capture shot = timelineOnScreen(editor);
    ASSERT_TRUE(shot.pixbuf);
    EXPECT_TRUE(shot.Save((shots / "mv-timeline-after.png").string()));
    // The 256 samples must match in place: the reopened timeline draws the rotated thumbnail, edit
    // flag and subtitle mark exactly as before.
    EXPECT_EQ(shot.Samples(), before);
  }));
}

}  // namespace
}  // namespace zl::test
