/*
 * Tests the ImageUtils picture helpers on small pictures in which each pixel's value encodes its
 * own coordinates, so a moved pixel can be named by where it came from. Numbered builds such a
 * picture and At gives the expected value for a source coordinate. The rotate, copy and
 * turn-and-crop tests compare the result's size and corner pixels with At. The remaining tests
 * place sizes in a fixed box, check the order of Clamp's bounds, and blend a picture onto a white
 * cairo target.
 */
#include "ZLMV/UI/ImageUtils.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/orvo/image.h"

namespace {

// A width by height picture whose pixel at (x, y) is 0xFF000000 | y << 8 | x.
ImageUtils::PicturePtr Numbered(int width, int height) {
  // Pixels are pushed row by row, so index y * width + x holds (x, y); the encoding stays distinct
  // only while x and y are below 256.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
  return std::make_shared<const ImageUtils::Picture>(width, height, std::move(pixels));
}

// Computes the same value Numbered stores at (x, y), so expected pixels can be written as source
// coordinates.
uint32_t At(int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); }

TEST(ImageUtils, RotatedTurnsClockwiseByQuarters) {
  // Turning this 3x2 picture clockwise by 90 gives 2x3, whose top-left is the source's bottom-left
  // At(0, 1) and whose top-right is the source's top-left At(0, 0).
  const auto source = Numbered(3, 2);  // columns 0..2, rows 0..1
  struct Row {
    int angle;
    int width, height;
    // Which source pixel lands on the turned picture's top-left and top-right.
    uint32_t top_left, top_right;
  };
  // -90 must match 270 and 450 must match 90, so angles are taken modulo a full turn; 0 and 45
  // expect the untouched 3x2 picture.
  const Row rows[] = {
      {90, 2, 3, At(0, 1), At(0, 0)},  {180, 3, 2, At(2, 1), At(0, 1)},
      {270, 2, 3, At(2, 0), At(2, 1)}, {-90, 2, 3, At(2, 0), At(2, 1)},
      {450, 2, 3, At(0, 1), At(0, 0)}, {0, 3, 2, At(0, 0), At(2, 0)},
      {45, 3, 2, At(0, 0), At(2, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.angle);
    const auto turned = ImageUtils::Rotated(source, row.angle);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), row.width);
    EXPECT_EQ(turned->height(), row.height);
    EXPECT_EQ(turned->PixelAt(0, 0), row.top_left);
    // row.width - 1 is the last column of the turned picture, not of the source.
    EXPECT_EQ(turned->PixelAt(row.width - 1, 0), row.top_right);
  }
  // Unturned angles share the picture; a null picture stays null.
  EXPECT_EQ(ImageUtils::Rotated(source, 0), source);
  // A null picture gives null whatever the angle.
  EXPECT_FALSE(ImageUtils::Rotated(nullptr, 90));
}

TEST(ImageUtils, CopyAreaOnlyInside) {
  const auto source = Numbered(4, 3);
  // The 2x2 area at (1, 1) of the 4x3 picture runs from At(1, 1) to At(2, 2).
  const auto area = ImageUtils::CopyArea(*source, 1, 1, 2, 2);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->width(), 2);
  EXPECT_EQ(area->PixelAt(0, 0), At(1, 1));
  EXPECT_EQ(area->PixelAt(1, 1), At(2, 2));
  // CopyArea refuses an area that reaches past the picture (x 3 + width 2 exceeds width 4), a
  // negative origin or a zero width; it does not cut the area down.
  EXPECT_FALSE(ImageUtils::CopyArea(*source, 3, 0, 2, 1));
  EXPECT_FALSE(ImageUtils::CopyArea(*source, -1, 0, 1, 1));
  EXPECT_FALSE(ImageUtils::CopyArea(*source, 0, 0, 0, 1));
}

TEST(ImageUtils, TurnAndCropTakesTheAreaOfTheTurnedPicture) {
  // Turned by 90, turned pixel (tx, ty) comes from source (ty, 1 - tx): for example, turned (0, 2)
  // is At(2, 1), the first row below.
  const auto source = Numbered(4, 2);  // turned by 90: 2 wide, 4 high
  struct Row {
    int angle, x, y, width, height;
    int out_width, out_height;  // 0: null
    uint32_t top_left;
  };
  // Unlike CopyArea, an oversized area is cut to the turned picture (10x10 at x 1 gives 1x4), and
  // a zero size means the whole picture.
  const Row rows[] = {
      {90, 0, 2, 2, 2, 2, 2, At(2, 1)},    // lower half of the turned picture
      {90, 0, 0, 0, 0, 2, 4, At(0, 1)},    // no crop: the whole turned picture
      {90, 1, 0, 10, 10, 1, 4, At(0, 0)},  // cut to the picture
      {90, 2, 0, 1, 1, 0, 0, 0},           // x not inside
      {0, 0, 0, 4, 2, 4, 2, At(0, 0)},
      {0, 1, 1, 0, 1, 4, 1, At(1, 1)},  // width 0: the whole width, the rest blank
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.angle << " " << row.x << "," << row.y);
    const auto out =
        ImageUtils::TurnAndCrop(source, row.angle, row.x, row.y, row.width, row.height);
    // out_width 0 marks rows that expect a null result.
    if (row.out_width == 0) {
      EXPECT_FALSE(out);
      continue;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), row.out_width);
    EXPECT_EQ(out->height(), row.out_height);
    EXPECT_EQ(out->PixelAt(0, 0), row.top_left);
  }
  // Width 0 at x 1 keeps the picture's full width of 4, but only 3 source columns remain, so
  // output column 3 has no source pixel.
  const auto partly = ImageUtils::TurnAndCrop(source, 0, 1, 1, 0, 1);
  EXPECT_EQ(partly->PixelAt(3, 0), 0u);  // past the picture: transparent
  EXPECT_FALSE(ImageUtils::TurnAndCrop(nullptr, 0, 0, 0, 0, 0));
}

// With the box at (10, 20) and 200x100, a 100x50 size centres at 10 + (200 - 100) / 2 = 60 and 20
// + (100 - 50) / 2 = 45. The factor is the source size over the placed size: 400x100 placed as
// 200x50 gives 2.
TEST(ImageUtils, FitAndFitInside) {
  const Orvo::SkRect box = Orvo::SkRect::MakeXYWH(10, 20, 200, 100);
  struct Row {
    bool enlarge;
    float width, height;
    float factor;
    Orvo::SkRect rect;
  };
  const Row rows[] = {
      {false, 100, 50, 1, Orvo::SkRect::MakeXYWH(60, 45, 100, 50)},   // fits: natural size
      {false, 400, 100, 2, Orvo::SkRect::MakeXYWH(10, 45, 200, 50)},  // too wide
      {false, 100, 400, 4, Orvo::SkRect::MakeXYWH(97.5f, 20, 25, 100)},
      {true, 100, 25, 0.5f, Orvo::SkRect::MakeXYWH(10, 45, 200, 50)},  // enlarged
      {true, 400, 100, 2, Orvo::SkRect::MakeXYWH(10, 45, 200, 50)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.enlarge << " " << row.width << "x" << row.height);
    // Fit also scales up (100x25 becomes 200x50, factor 0.5), while FitInside keeps a size that
    // already fits at factor 1.
    const auto placed = row.enlarge ? ImageUtils::Fit(row.width, row.height, box)
                                    : ImageUtils::FitInside(row.width, row.height, box);
    EXPECT_FLOAT_EQ(placed.factor, row.factor);
    EXPECT_FLOAT_EQ(placed.rect.fLeft, row.rect.fLeft);
    EXPECT_FLOAT_EQ(placed.rect.fTop, row.rect.fTop);
    EXPECT_FLOAT_EQ(placed.rect.fRight, row.rect.fRight);
    EXPECT_FLOAT_EQ(placed.rect.fBottom, row.rect.fBottom);
  }
  // Nothing to fit, or a box of no size: no factor and finite positions.
  for (const auto& [w, h, b] : {std::tuple{0.f, 10.f, box}, std::tuple{10.f, 10.f, Orvo::SkRect{}},
                                std::tuple{10.f, 10.f, Orvo::SkRect::MakeXYWH(5, 5, 0, 30)}}) {
    // Both helpers are checked on each degenerate case: a zero width, an all-zero box and a box
    // with zero width.
    for (const auto& placed : {ImageUtils::Fit(w, h, b), ImageUtils::FitInside(w, h, b)}) {
      // No usable placement, yet the rect must hold no NaN or infinity from dividing by zero and
      // must be empty.
      EXPECT_FALSE(placed.valid());
      EXPECT_TRUE(std::isfinite(placed.rect.fLeft) && std::isfinite(placed.rect.fBottom));
      EXPECT_TRUE(placed.rect.isEmpty());
    }
  }
}

TEST(ImageUtils, ClampLowWins) {
  EXPECT_EQ(ImageUtils::Clamp(5, 8, 128), 8);
  EXPECT_EQ(ImageUtils::Clamp(200, 8, 128), 128);
  EXPECT_EQ(ImageUtils::Clamp(64, 8, 128), 64);
  // When low exceeds high, the low test comes first: -5 is below 0 and gives 0, while 5 is not
  // below 0 but is above -10 and gives -10.
  EXPECT_EQ(ImageUtils::Clamp(-5, 0, -10), 0);
  EXPECT_EQ(ImageUtils::Clamp(5, 0, -10), -10);
}

// ToImage keeps the ARGB value, and an empty picture converts to null.
TEST(ImageUtils, ToImageAndDrawWithAlpha) {
  std::vector<uint32_t> red(4 * 4, 0xFFFF0000u);
  const ImageUtils::Picture picture(4, 4, std::move(red));
  const auto image = ImageUtils::ToImage(picture);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(3, 3), 0xFFFF0000u);
  EXPECT_FALSE(ImageUtils::ToImage(ImageUtils::Picture(0, 0, {})));

  // Half opacity over white gives pink, only inside the destination.
  const auto target = Orvo::Image::Create(20, 20);
  // The whole target is painted opaque white first, so any change shows what DrawWithAlpha drew.
  cairo_t* cr = cairo_create(target->surface());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Alpha 128 over white leaves red at 255 and brings green to about 255 * (1 - 128 / 255),
  // roughly 127.
  ImageUtils::DrawWithAlpha(cr, picture, Orvo::SkRect::MakeXYWH(5, 5, 10, 10), 0, 0, 4, 4, 128);
  // A destination of zero width must draw nothing, even at full alpha; pixel (0, 5) is checked for
  // that below.
  ImageUtils::DrawWithAlpha(cr, picture, Orvo::SkRect::MakeXYWH(0, 0, 0, 10), 0, 0, 4, 4, 255);
  cairo_destroy(cr);
  // (10, 10) lies inside the 5..15 destination square.
  const uint32_t inside = target->pixel(10, 10);
  EXPECT_EQ(inside >> 16 & 0xFF, 0xFFu);
  EXPECT_NEAR(int(inside >> 8 & 0xFF), 127, 2);
  // (2, 2) lies outside the destination and must stay pure white.
  EXPECT_EQ(target->pixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(target->pixel(0, 5), 0xFFFFFFFFu);
}

}  // namespace
