// Picture helpers of the music-video maker: turned copies, areas, a photo's
// turn and crop, toolkit images, drawing with alpha and fitting a size into a
// box. Pictures are the engine's shared, immutable trimora::Picture (cairo
// ARGB32, premultiplied), so the image cache, a page and a dialog can hold the
// same picture at once: nothing is deleted twice and nothing waits for a busy
// bitmap. Every helper is safe on an empty or missing picture and on boxes of
// no size; none divides by zero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/orvo/geometry.h"
#include "platform/trimora/image_cache.h"

typedef struct _cairo cairo_t;

namespace Orvo {
class Image;
}

namespace ImageUtils {

using trimora::Picture;
using trimora::PicturePtr;

// `picture` turned clockwise by `angle` degrees (any multiple of 90, negative
// ones too: -90 is 270); any other angle gives the picture itself. Null for a
// null picture.
PicturePtr Rotated(const PicturePtr& picture, int angle);

// A copy of the area (x, y, width, height); null unless the area is not empty
// and lies wholly inside the picture.
PicturePtr CopyArea(const Picture& picture, int x, int y, int width, int height);

// A photo as edited: the picture turned by `angle`, then the area at (x, y) of
// the turned picture, min(turned width - x, width) wide (the whole turned
// width when that is not positive) and as high by the same rule; pixels past
// the picture stay transparent. Null when (x, y) is not inside the turned
// picture.
PicturePtr TurnAndCrop(const PicturePtr& picture, int angle, int x, int y, int width, int height);

// A toolkit image with the picture's pixels (for GraphicsContext::drawImage
// and image resources); null for an empty picture.
std::shared_ptr<Orvo::Image> ToImage(const Picture& picture);

// Draws the source area (sx, sy, sw, sh) of `picture` stretched into `dest`
// with an opacity of alpha / 255. An empty area or destination draws nothing.
void DrawWithAlpha(cairo_t* cr, const Picture& picture, const Orvo::SkRect& dest, int sx, int sy,
                   int sw, int sh, uint8_t alpha);

// Where a width by height picture goes in a box: `rect`, centred in the box,
// is the size divided by `factor`. factor is 0 (and rect the empty point at
// the box's centre) when the size or the box is empty: callers test valid().
struct Placement {
  Orvo::SkRect rect;
  float factor = 0;
  bool valid() const { return factor > 0; }
};

// Shrinks to fit but never enlarges: factor 1 when the size fits both ways,
// else the larger of width / box width and height / box height.
Placement FitInside(float width, float height, const Orvo::SkRect& box);
// Always the larger of the two ratios: enlarges small pictures too.
Placement Fit(float width, float height, const Orvo::SkRect& box);

// A skin image description that draws `image` (a file name or a full
// description) at (left, top), width by height, relative to its control.
std::wstring SkinImageAt(const std::wstring& image, int left, int top, int width, int height);

// low when value < low, else high when value > high, else value (defined
// when low > high too: low wins).
int Clamp(int value, int low, int high);

}  // namespace ImageUtils
