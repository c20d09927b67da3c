// What windows paint: colours, borders, images with corners, text and its
// markup, state images, rounded windows.
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/headless_backend.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {
namespace {

using Orvo::AlphaOf;
using Orvo::ARGB;
using Orvo::BlueOf;
using Orvo::GreenOf;
using Orvo::RedOf;

// Pixel tests of what the headless backend draws. Each test renders a window built from markup and
// checks chosen pixels, or counts pixels of a colour class. Reddish and Dark classify a pixel by
// its channels, and Count applies such a test over a rectangle. The fixture's SetUp writes a 30x30
// PNG, a red frame around a green centre, that the markup loads as img/frame.png.
bool Reddish(ARGB c) {
  return AlphaOf(c) > 0 && RedOf(c) > 150 && GreenOf(c) < 100 && BlueOf(c) < 100;
}
bool Dark(ARGB c) {
  return AlphaOf(c) > 0 && RedOf(c) < 100 && GreenOf(c) < 100 && BlueOf(c) < 100;
}

// Counts over the half-open area: columns left to right-1, rows top to bottom-1.
int Count(const Orvo::Image& image, RECT area, bool (*test)(ARGB)) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += test(image.pixel(x, y)) ? 1 : 0;
  return count;
}

class PaintTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    // A 30x30 image: 5-pixel red frame around a green centre.
    auto image = Orvo::Image::Create(30, 30);
    Orvo::GraphicsContext context(*image);
    context.fillRect(Orvo::SkRect::MakeWH(30, 30), 0xFFFF0000);
    // Red fills everything, then green covers 5..25 on both axes, leaving a red frame 5 pixels
    // wide.
    context.fillRect(Orvo::SkRect::MakeLTRB(5, 5, 25, 25), 0xFF00FF00);
    std::filesystem::create_directories(skin_folder() / "img");
    ASSERT_TRUE(image->writePng((skin_folder() / "img" / "frame.png").string()));
  }
};

// Columns: boxed covers x 0 to 49, stretched 50 to 149, and rest 150 to 199, where only the
// layout's blue shows.
TEST_F(PaintTest, BackgroundBorderAndImageCornersKeepTheirSize) {
  TestWindow* window = Show(
      LR"(<Window size="200,100"><HorizontalLayout bkcolor="#FF0000FF">
        <Control name="boxed" width="50" bkcolor="#FFFFFFFF" bordersize="2" bordercolor="#FF000000" />
        <Control name="stretched" width="100" bkimage="file='img/frame.png' corner='5,5,5,5'" />
        <Control name="rest" />
      </HorizontalLayout></Window>)");
  auto image = DuiLib::RenderWindowImage(window->GetHWND());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(1, 50), 0xFF000000u);
  EXPECT_EQ(image->pixel(25, 50), 0xFFFFFFFFu);
  // The 5-pixel frame stays 5 pixels wide over the 100x100 stretch.
  EXPECT_EQ(image->pixel(52, 50), 0xFFFF0000u);
  // x 54 is 4 pixels into the stretched control and still inside the 5-pixel corner; x 56 is 6
  // pixels in, in the green centre.
  EXPECT_EQ(image->pixel(54, 50), 0xFFFF0000u);
  EXPECT_EQ(image->pixel(56, 50), 0xFF00FF00u);
  // At x 100, row 2 lies in the top frame, while row 50 lies in the stretched centre.
  EXPECT_EQ(image->pixel(100, 2), 0xFFFF0000u);
  EXPECT_EQ(image->pixel(100, 50), 0xFF00FF00u);
  EXPECT_EQ(image->pixel(175, 50), 0xFF0000FFu);
}

TEST_F(PaintTest, TextAndMarkupColoursAreDrawnInTheirLabels) {
  TestWindow* window = Show(
      LR"(<Window size="300,80"><Font id="0" name="微软雅黑" size="16" default="true" />
        <VerticalLayout bkcolor="#FFFFFFFF">
        <Label name="plain" height="40" text="上传视频" textcolor="#FF000000" />
        <Label name="marked" height="40" showhtml="true" text="大小 &lt;c #FF0000&gt;超过限制&lt;/c&gt;" textcolor="#FF000000" />
      </VerticalLayout></Window>)");
  auto image = DuiLib::RenderWindowImage(window->GetHWND());
  ASSERT_TRUE(image);
  // The plain label draws dark text and no red.
  EXPECT_GT(Count(*image, RECT{0, 0, 300, 40}, Dark), 50);
  EXPECT_EQ(Count(*image, RECT{0, 0, 300, 40}, Reddish), 0);
  // In the marked label, the c markup colours its span red while the rest keeps the dark text
  // colour.
  EXPECT_GT(Count(*image, RECT{0, 40, 300, 80}, Reddish), 30) << "the marked span is red";
  EXPECT_GT(Count(*image, RECT{0, 40, 300, 80}, Dark), 20);
}

TEST_F(PaintTest, ButtonStateImagesFollowThePointer) {
  TestWindow* window = Show(
      LR"(<Window size="100,40"><HorizontalLayout>
        <Button name="button" normalimage="file='img/frame.png' source='5,5,25,25'" hotimage="file='img/frame.png' source='0,0,5,5'" />
      </HorizontalLayout></Window>)");
  const HWND hwnd = window->GetHWND();
  // The normal image's source is the green centre of frame.png; the hot image's source is its red
  // top-left corner.
  EXPECT_EQ(DuiLib::RenderWindowImage(hwnd)->pixel(50, 20), 0xFF00FF00u);
  ASSERT_TRUE(UiDriver::MoveTo(hwnd, POINT{50, 20}));
  EXPECT_EQ(DuiLib::RenderWindowImage(hwnd)->pixel(50, 20), 0xFFFF0000u);
  ASSERT_TRUE(UiDriver::Leave(hwnd));
  EXPECT_EQ(DuiLib::RenderWindowImage(hwnd)->pixel(50, 20), 0xFF00FF00u);
}

TEST_F(PaintTest, RoundCornersLeaveTheCornersOfTheWindowClear) {
  TestWindow* window = Show(
      L"<Window size=\"100,60\" roundcorner=\"12,12\"><Container bkcolor=\"#FF336699\"/></Window>");
  // No RenderWindowImage call here: the shown window paints its own surface once the loop is idle.
  UiDriver::PumpUntilIdle();
  auto surface = DuiLib::HeadlessBackend::Current()->GetSurface(window->GetHWND());
  ASSERT_TRUE(surface) << "a shown window paints into its surface by itself";
  // With 12-pixel rounding the outermost corner pixels stay fully transparent, while the centre
  // keeps the container's colour.
  EXPECT_EQ(AlphaOf(surface->pixel(0, 0)), 0);
  EXPECT_EQ(AlphaOf(surface->pixel(99, 59)), 0);
  EXPECT_EQ(surface->pixel(50, 30), 0xFF336699u);
}

}  // namespace
}  // namespace zl::test
