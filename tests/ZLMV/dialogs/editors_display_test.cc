// The editors in the real editor page on an X display (run under xvfb-run):
// pointer and keys come from the X server (xdotool), text through the
// window backend's input method. Screenshots go to $ZL_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZLMV/PageMV.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMV/UI/HSLColorPickerUI.h"
#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMV/UI/TextOnImageUI.h"
#include "ZLMV/UI/TimelineUI.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/controls/edit.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/skindo/window/window_api.h"
#include "tests/ZLMV/dialogs/dialog_fixture.h"
#include "tests/support/x_display.h"

namespace zl::test {
namespace {

// Finds a named control and casts it to T; dynamic_cast yields null when the control found is not
// a T, and callers dereference the result without checking.
template <typename T>
T* Control(HWND hwnd, const wchar_t* name) {
  return dynamic_cast<T*>(UiDriver::FindControl(hwnd, name));
}

// xdotool moves the pointer in screen space, so client points from control rectangles are
// converted first.
POINT ToScreen(HWND hwnd, POINT client) {
  ::ClientToScreen(hwnd, &client);
  return client;
}

// Presses at `from`, moves to `to` in steps, lets go there.
bool DragOnScreen(POINT from, POINT to) {
  // The pointer reaches `from` and button 1 goes down there before any motion, so the press lands
  // on the start point.
  std::vector<std::string> args = {"mousemove", "--sync",    Num(from.x),
                                   Num(from.y), "mousedown", "1"};
  // Eight intermediate points by integer division: from.x 10 to to.x 90 gives 20, 30, … and i = 8
  // lands exactly on 90; the 0.03 s sleep between moves lets the client read each motion event.
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    args.insert(args.end(), {"mousemove", "--sync", Num(from.x + (to.x - from.x) * i / kSteps),
                             Num(from.y + (to.y - from.y) * i / kSteps), "sleep", "0.03"});
  }
  args.insert(args.end(), {"mouseup", "1"});
  // True only when xdotool exits with status 0.
  return Xdotool(args) == 0;
}

class EditorsDisplayTest : public DialogTest {
 protected:
  // Every test in the suite runs on the GTK window backend, selected once before any test starts.
  static void SetUpTestSuite() { UseGtkBackend(); }

  void SetUp() override {
    // The display lock is checked before the fixture's own setup, so no fixture setup runs without
    // it.
    ASSERT_TRUE(lock_.held());
    DialogTest::SetUp();
    ASSERT_TRUE(DuiLib::GtkBackend::Current()) << "needs an X display";
  }

  // The page is found by its title, the layout name that ShowModal is given below.
  static HWND Editor() { return UiDriver::FindWindowByTitle(L"page_mv.xml"); }

  DisplayLock lock_;
};

TEST_F(EditorsDisplayTest, ColourPopUpTypedTextAndCropDrag) {
  uint32_t before = 0;
  uint32_t after = 0;
  std::wstring typed;
  std::wstring sizeBefore;
  std::wstring sizeAfter;
  RECT popupAt{};
  POINT popupExpected{};
  bool popupClosed = false;
  // The callback runs once the page window appears, inside the modal loop started by ShowModal
  // further down. An ASSERT in it only leaves the lambda, so results are copied into the locals
  // above and checked after the loop returns.
  UiDriver::WhenWindow(Editor, [&](HWND page) {
    // A failure leaves the editor page: close it so the modal loop ends.
    struct CloseOnFailure {
      HWND page;
      ~CloseOnFailure() {
        if (::testing::Test::HasFatalFailure() && ::IsWindow(page)) UiDriver::Close(page, 1);
      }
    } guard{page};
    ASSERT_TRUE(WaitUntilMapped(page));
    auto* timeline = Control<TimelineUI>(page, L"timeline");
    // Element 1 is used below, so the rectangles are read only after all three elements exist.
    ASSERT_TRUE(UiDriver::PumpUntil([&] { return timeline->elementCount() == 3; }));
    const RECT second = timeline->ElementRect(1);
    ASSERT_TRUE(ClickOnScreen(
        ToScreen(page, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2})));
    // Not asserted: the pixel scan that follows reports the selection in its failure message if it
    // never became 301.
    UiDriver::PumpUntil([&] { return timeline->selection() == 301; });
    UiDriver::PumpUntilIdle();
    // The selected picture's subtitle button, once painted.
    POINT button{-1, -1};
    // Scans every pixel of the second element until one hits the subtitle region; the point is
    // moved 4 pixels inward so the click lands inside the region, not on its first pixel.
    UiDriver::PumpUntil([&] {
      for (int y = second.top; y < second.bottom; ++y)
        for (int x = second.left; x < second.right; ++x)
          if (timeline->HitTest(POINT{x, y}) == TimelineUI::kRegionSubtitle) {
            button = {x + 4, y + 4};
            return true;
          }
      return false;
    });
    ASSERT_GE(button.x, 0) << "selection " << timeline->selection() << " element " << second.left
                           << "," << second.top << "," << second.right << "," << second.bottom;

    // Registered before the click on `button` further down, which opens this editor.
    UiDriver::WhenWindow(SubtitleEditor, [&](HWND editor) {
      ASSERT_TRUE(WaitUntilMapped(editor));
      ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"btn_add")));
      auto* text = Control<DuiLib::CEditUI>(editor, L"edit_subtitle");
      ASSERT_TRUE(UiDriver::PumpUntil([&] { return text->IsEnabled(); }));
      ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"edit_subtitle")));
      UiDriver::PumpUntil([&] { return text->IsFocused(); });
      // Clears any existing subtitle text before typing.
      ASSERT_EQ(Xdotool({"key", "--delay", "20", "ctrl+a", "BackSpace"}), 0);
      // One character at a time: xdotool maps a key for each, and a slow
      // client must read it before the next one is mapped.
      auto* picture = Control<TextOnImageUI>(editor, L"label_editpic");
      // Each expected value is the text accumulated so far, so the wait checks both characters
      // arrived in order.
      for (const auto& [character, expected] : {std::pair{"你", L"你"}, std::pair{"好", L"你好"}}) {
        ASSERT_EQ(Xdotool({"type", "--delay", "150", character}), 0);
        UiDriver::PumpUntil([&] { return picture->items().at(0).text == expected; });
      }
      typed = picture->items().at(0).text;

      // The colour pop-up: at the button's left edge, 4 pixels below it.
      auto* colour = Control<DuiLib::CButtonUI>(editor, L"btn_font_color");
      before = colour->GetBkColor();
      ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"btn_font_color")));
      ASSERT_TRUE(UiDriver::PumpUntil([] { return ColorPicker() != nullptr; }));
      const HWND popup = ColorPicker();
      ASSERT_TRUE(WaitUntilMapped(popup));
      ::GetWindowRect(popup, &popupAt);
      // The expected pop-up corner: the button's left edge and 4 pixels below its bottom, in
      // screen coordinates, compared with the pop-up's window rectangle after the loop.
      popupExpected = ToScreen(editor, POINT{colour->GetPos().left, colour->GetPos().bottom + 4});
      auto* picker = Control<HSLColorPickerUI>(popup, L"picker");
      UiDriver::PumpUntilIdle();
      // Lightness to the middle, then a drag across the square.
      const Orvo::SkRect bar = picker->bar();
      ASSERT_TRUE(ClickOnScreen(ToScreen(
          popup, POINT{int((bar.fLeft + bar.fRight) / 2), int((bar.fTop + bar.fBottom) / 2)})));
      const Orvo::SkRect area = picker->area();
      ASSERT_TRUE(DragOnScreen(
          ToScreen(popup, POINT{int(area.fLeft + 10), int(area.fTop + 10)}),
          ToScreen(popup, POINT{int(area.fLeft + area.width() * 0.6f), int(area.fTop + 20)})));
      UiDriver::PumpUntil([&] { return colour->GetBkColor() == picker->GetColor(); });
      after = colour->GetBkColor();
      // A click on the dialog closes the pop-up.
      ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"label_text")));
      // `popup` is captured by value because the handle is only compared against ::IsWindow after
      // the window is destroyed.
      popupClosed = UiDriver::PumpUntil([popup] { return !::IsWindow(popup); });
      UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
      UiDriver::SaveScreenshot(editor, ShotPath("display_subtitle_editor.png"));
      ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"btn_save")));
    });
    // Opens the subtitle editor whose handler above runs; its save click is what makes subtitles
    // appear for element 301.
    ASSERT_TRUE(ClickOnScreen(ToScreen(page, button)));
    std::vector<MVSubtitle> subtitles;
    Workspace* ws = GetPluginWorkspace();
    // Allows up to 60 s for the saved subtitle to reach the workspace.
    ASSERT_TRUE(
        UiDriver::PumpUntil([&] { return ws->getSubtitles(301, &subtitles) && !subtitles.empty(); },
                            base::TimeDelta::FromSeconds(60)));

    // The image editor: a crop drag changes the size label.
    const RECT first = timeline->ElementRect(0);
    ASSERT_TRUE(ClickOnScreen(
        ToScreen(page, POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2})));
    UiDriver::PumpUntil([&] { return timeline->selection() == 300; });
    // The image editor is opened by the rotate_pic click further down, after this handler is
    // registered.
    UiDriver::WhenWindow(ImageEditor, [&](HWND editor) {
      ASSERT_TRUE(WaitUntilMapped(editor));
      auto* edit = Control<ImageEditUI>(editor, L"img_editor");
      UiDriver::PumpUntilIdle();
      sizeBefore = edit->SizeText();
      const Orvo::SkRect frame = edit->frame();
      // One pixel inside the frame's bottom-right corner, so the press grabs the crop handle
      // rather than missing the frame.
      const POINT corner{int(frame.fRight) - 1, int(frame.fBottom) - 1};
      // Drags a third of the frame's width and height towards the top-left; a 300-pixel-wide frame
      // moves 100 pixels left.
      ASSERT_TRUE(DragOnScreen(ToScreen(editor, corner),
                               ToScreen(editor, POINT{corner.x - int(frame.width() / 3),
                                                      corner.y - int(frame.height() / 3)})));
      UiDriver::PumpUntil([&] { return edit->SizeText() != sizeBefore; });
      sizeAfter = edit->SizeText();
      UiDriver::PumpFor(base::TimeDelta::FromMilliseconds(200));
      UiDriver::SaveScreenshot(editor, ShotPath("display_image_editor.png"));
      ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(editor, L"btn_cancel")));
    });
    ASSERT_TRUE(ClickOnScreen(ScreenCenterOf(page, L"rotate_pic")));
    // Waits for the cancelled image editor to close before closing the page.
    UiDriver::PumpUntil([&] { return !sizeBefore.empty() && ImageEditor() == nullptr; });
    // Closing the page ends the modal loop with result 1.
    UiDriver::Close(page, 1);
  });
  const std::list<std::wstring> paths = PhotoPaths();
  auto* mv = new PageMV(std::vector<std::wstring>(paths.begin(), paths.end()));
  const int result = op_->ShowModal(L"ZLMV", L"page_mv.xml", mv);
  // The page object is deleted here only when ShowModal returns -1.
  if (result == -1) delete mv;
  ASSERT_NE(result, -1);

  // The checks run after the modal loop, on the values the handlers stored.
  EXPECT_EQ(typed, L"你好");
  EXPECT_EQ(popupAt.left, popupExpected.x);
  EXPECT_EQ(popupAt.top, popupExpected.y);
  EXPECT_NE(after, before);
  EXPECT_TRUE(popupClosed);
  // The size label before the crop must read 200x100, and the crop must change it to another
  // non-empty value.
  EXPECT_EQ(sizeBefore, L"200x100");
  EXPECT_NE(sizeAfter, sizeBefore);
  EXPECT_FALSE(sizeAfter.empty());
}

}  // namespace
}  // namespace zl::test
