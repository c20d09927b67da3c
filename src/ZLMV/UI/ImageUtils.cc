/*
 * Turns, crops and converts shared immutable pictures, and does the geometry for drawing them.
 * TurnAndCrop builds on Rotated and CopyArea. ToImage copies pixels into a toolkit image, while
 * DrawWithAlpha paints straight from the picture's memory. FitInside and Fit share one placement
 * routine and differ only in whether small sizes are enlarged.
 */
#include "ZLMV/UI/ImageUtils.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/orvo/image.h"

namespace ImageUtils {

namespace {

// The angle as a clockwise quarter turn in 0..270, or -1 for none.
int QuarterTurn(int angle) {
  // Folding twice keeps negative angles in range: -90 % 360 is -90, plus 360 gives 270.
  const int turn = ((angle % 360) + 360) % 360;
  return turn % 90 == 0 ? turn : -1;
}

}  // namespace

PicturePtr Rotated(const PicturePtr& picture, int angle) {
  const int turn = QuarterTurn(angle);
  // A turn of 0 and a non-quarter angle (-1) both return the same shared pointer, so no pixels are
  // copied.
  if (!picture || turn <= 0) return picture;
  const int w = picture->width();
  const int h = picture->height();
  // For 90 and 270 the width and height swap: a 40x30 picture becomes 30x40.
  const bool sideways = turn != 180;
  const int out_width = sideways ? h : w;
  const int out_height = sideways ? w : h;
  // w * h is also out_width * out_height, so one buffer fits every turn.
  std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < out_height; ++y) {
    uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * out_width;
    for (int x = 0; x < out_width; ++x) {
      // Each output pixel is read from its source position. At 90, output (x, y) takes source (y,
      // h-1-x), so the output's top-left comes from the source's bottom-left.
      if (turn == 90)
        row[x] = picture->PixelAt(y, h - 1 - x);
      else if (turn == 180)
        row[x] = picture->PixelAt(w - 1 - x, h - 1 - y);
      else
        row[x] = picture->PixelAt(w - 1 - y, x);
    }
  }
  return std::make_shared<const Picture>(out_width, out_height, std::move(pixels));
}

PicturePtr CopyArea(const Picture& picture, int x, int y, int width, int height) {
  // The bounds are written as x > width - w rather than x + w > width, so large arguments cannot
  // overflow.
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > picture.width() - width ||
      y > picture.height() - height)
    return nullptr;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * width,
                picture.pixels() + static_cast<std::size_t>(y + row) * picture.width() + x,
                static_cast<std::size_t>(width) * sizeof(uint32_t));
  return std::make_shared<const Picture>(width, height, std::move(pixels));
}

PicturePtr TurnAndCrop(const PicturePtr& picture, int angle, int x, int y, int width, int height) {
  const PicturePtr turned = Rotated(picture, angle);
  if (!turned) return nullptr;
  const int turned_width = turned->width();
  const int turned_height = turned->height();
  if (x < 0 || y < 0 || x >= turned_width || y >= turned_height) return nullptr;
  int w = std::min(turned_width - x, width);
  int h = std::min(turned_height - y, height);
  // A non-positive requested size can only come from the caller, because (x, y) is inside and
  // turned_width - x is at least 1. It falls back to the full turned size, which can then run past
  // the picture's edge.
  if (w <= 0) w = turned_width;
  if (h <= 0) h = turned_height;
  // The whole turned picture is returned as it is, with no copy.
  if (x == 0 && y == 0 && w == turned_width && h == turned_height) return turned;
  if (PicturePtr area = CopyArea(*turned, x, y, w, h)) return area;
  // Part of the area lies past the picture: copy what is inside.
  std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
  // Example: turned width 100, x 30, width 0 gives w 100. CopyArea rejects that, so 70 columns are
  // copied and the last 30 stay zero, which is transparent.
  const int inside_width = std::min(w, turned_width - x);
  const int inside_height = std::min(h, turned_height - y);
  for (int row = 0; row < inside_height; ++row)
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * w,
                turned->pixels() + static_cast<std::size_t>(y + row) * turned_width + x,
                static_cast<std::size_t>(inside_width) * sizeof(uint32_t));
  return std::make_shared<const Picture>(w, h, std::move(pixels));
}

std::shared_ptr<Orvo::Image> ToImage(const Picture& picture) {
  auto image = Orvo::Image::Create(picture.width(), picture.height());
  if (!image) return nullptr;
  cairo_surface_t* surface = image->surface();
  // Cairo requires a flush before its pixel memory is written directly, and mark_dirty afterwards
  // so it drops anything it cached.
  cairo_surface_flush(surface);
  unsigned char* target = cairo_image_surface_get_data(surface);
  const int target_stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < picture.height(); ++row)
    std::memcpy(target + static_cast<std::ptrdiff_t>(row) * target_stride,
                picture.data() + static_cast<std::ptrdiff_t>(row) * picture.stride(),
                static_cast<std::size_t>(picture.stride()));
  cairo_surface_mark_dirty(surface);
  return image;
}

void DrawWithAlpha(cairo_t* cr, const Picture& picture, const Orvo::SkRect& dest, int sx, int sy,
                   int sw, int sh, uint8_t alpha) {
  if (!cr || sw <= 0 || sh <= 0 || dest.isEmpty() || picture.width() <= 0 || picture.height() <= 0)
    return;
  // The surface wraps the picture's memory without a copy and is destroyed before returning, so
  // the picture only needs to outlive this call.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.data()), CAIRO_FORMAT_ARGB32, picture.width(),
      picture.height(), picture.stride());
  cairo_save(cr);
  cairo_rectangle(cr, dest.fLeft, dest.fTop, dest.width(), dest.height());
  cairo_clip(cr);
  cairo_translate(cr, dest.fLeft, dest.fTop);
  // Example: a source area 100 wide drawn into a 50-wide destination scales by 0.5.
  cairo_scale(cr, dest.width() / sw, dest.height() / sh);
  // The offset puts source point (sx, sy) at the destination's corner. The clip above hides pixels
  // outside the source area.
  cairo_set_source_surface(cr, surface, -sx, -sy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint_with_alpha(cr, alpha / 255.0);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

namespace {

Placement Place(float width, float height, const Orvo::SkRect& box, bool enlarge) {
  Placement result;
  const float centre_x = (box.fLeft + box.fRight) / 2;
  const float centre_y = (box.fTop + box.fBottom) / 2;
  result.rect = Orvo::SkRect::MakeLTRB(centre_x, centre_y, centre_x, centre_y);
  if (!(width > 0 && height > 0 && box.width() > 0 && box.height() > 0)) return result;
  // The larger ratio makes both sides fit. A 400x300 size in a 200x200 box gives factor 2 and a
  // 200x150 rectangle.
  float factor = std::max(width / box.width(), height / box.height());
  // FitInside keeps 100x50 at factor 1 in a 200x200 box, where Fit would use 0.5 and give 200x100.
  if (!enlarge && factor <= 1) factor = 1;
  result.factor = factor;
  const float w = width / factor;
  const float h = height / factor;
  result.rect = Orvo::SkRect::MakeXYWH(centre_x - w / 2, centre_y - h / 2, w, h);
  return result;
}

}  // namespace

Placement FitInside(float width, float height, const Orvo::SkRect& box) {
  return Place(width, height, box, false);
}

Placement Fit(float width, float height, const Orvo::SkRect& box) {
  return Place(width, height, box, true);
}

std::wstring SkinImageAt(const std::wstring& image, int left, int top, int width, int height) {
  // Text without '=' is taken as a bare file name. "d.png" at 5, 6, size 17 becomes "file='d.png'
  // dest='5,6,22,23'".
  std::wstring description =
      image.find(L'=') == std::wstring::npos ? L"file='" + image + L"'" : image;
  description += L" dest='" + std::to_wstring(left) + L"," + std::to_wstring(top) + L"," +
                 std::to_wstring(left + width) + L"," + std::to_wstring(top + height) + L"'";
  return description;
}

int Clamp(int value, int low, int high) {
  // Low is tested first, so it wins when low > high.
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace ImageUtils
