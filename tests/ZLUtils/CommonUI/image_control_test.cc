// The image control: where a run-time picture lands in the control, read
// back from the window's pixels, and who owns it.
#include <gtest/gtest.h>

#include <string>

#include "ZLUtils/CommonUI/ImageControlUI.h"
#include "tests/ZLUtils/CommonUI/common_ui_test_util.h"
#include "tests/support/colours.h"

namespace zl::test {
namespace {

class ImageControlTest : public CommonUiTest {
 protected:
  // A window with one image control of `width` x `height` at (10, 10) on white.
  CImageControlUI* ShowControl(int width, int height) {
    window_ = ShowSkin(
        L"<Window size=\"240,240\"><VerticalLayout bkcolor=\"#FFFFFFFF\" "
        L"inset=\"10,10,0,0\"><ImageControl name=\"img\" width=\"" +
        std::to_wstring(width) + L"\" height=\"" + std::to_wstring(height) +
        L"\" /><Control /></VerticalLayout></Window>");
    return window_->Find<CImageControlUI>(L"img");
  }
  // The red part of the window: its bounding box relative to the control.
  RECT RedBox() {
    auto image = Shot(window_);
    RECT box{1000, 1000, -1, -1};
    for (int y = 0; y < image->height(); ++y)
      for (int x = 0; x < image->width(); ++x) {
        if (image->pixel(x, y) != kRed) continue;
        box.left = std::min<LONG>(box.left, x - 10);
        box.top = std::min<LONG>(box.top, y - 10);
        box.right = std::max<LONG>(box.right, x - 10 + 1);
        box.bottom = std::max<LONG>(box.bottom, y - 10 + 1);
      }
    return box;
  }

  FactoryWindow* window_ = nullptr;
};

TEST_F(ImageControlTest, PicturesShrinkToFitKeepingTheirShapeAndAreCentred) {
  struct Row {
    int image_w, image_h, control_w, control_h;
    RECT drawn;
  };
  const Row rows[] = {
      {800, 600, 200, 200, RECT{0, 25, 200, 175}},
      {201, 100, 200, 100, RECT{0, 0, 200, 100}},   // 99 high after scaling: snaps to 100
      {100, 50, 200, 200, RECT{50, 75, 150, 125}},  // never enlarged
      {60, 200, 200, 100, RECT{85, 0, 115, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.image_w << "x" << row.image_h << " in " << row.control_w
                                    << "x" << row.control_h);
    CImageControlUI* control = ShowControl(row.control_w, row.control_h);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->SetImage(SolidImage(row.image_w, row.image_h, kRed)));
    EXPECT_EQ(RedBox(), row.drawn);
  }
}

TEST_F(ImageControlTest, KeepsItsOwnCopyOfThePicture) {
  CImageControlUI* control = ShowControl(100, 100);
  ASSERT_TRUE(control);
  auto picture = SolidImage(50, 50, kRed);
  ASSERT_TRUE(control->SetImage(picture));
  // The caller draws over its picture and drops it.
  Orvo::GraphicsContext(*picture).fillRect(Orvo::SkRect::MakeWH(50, 50), kBlue);
  picture.reset();
  EXPECT_EQ(RedBox(), (RECT{25, 25, 75, 75}));

  std::weak_ptr<Orvo::Image> first = control->GetImage()->GetImage();
  ASSERT_TRUE(control->SetImage(SolidImage(20, 20, kRed)));
  EXPECT_TRUE(first.expired()) << "the first picture is freed";
  EXPECT_EQ(RedBox(), (RECT{40, 40, 60, 60}));

  EXPECT_FALSE(control->SetImage(nullptr));
  EXPECT_EQ(control->GetImage(), nullptr);
  EXPECT_EQ(Shot(window_)->pixel(60, 60), kWhite);
}

TEST_F(ImageControlTest, WithoutAPictureTheButtonsBackgroundImageShows) {
  auto frame = SolidImage(4, 4, kRed);
  ASSERT_TRUE(frame->writePng((skin_folder() / "red.png").string()));
  window_ = ShowSkin(
      LR"(<Window size="100,100"><VerticalLayout bkcolor="#FFFFFFFF">
        <ImageControl name="img" height="40" bkimage="red.png" /><Control /></VerticalLayout></Window>)");
  EXPECT_EQ(Shot(window_)->pixel(50, 20), kRed);
}

}  // namespace
}  // namespace zl::test
