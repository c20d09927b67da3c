// The graphics context custom-drawn controls paint with: a cairo context with
// the operations skins need (rectangles, rounded rectangles, images with
// 9-slice corners and alpha, text). Coordinates are pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/orvo/color.h"
#include "platform/orvo/font.h"
#include "platform/orvo/geometry.h"
#include "platform/orvo/text_flags.h"
#include "platform/orvo/text_layout.h"

typedef struct _cairo cairo_t;

namespace Orvo {

class Image;

// Widths of the borders of a source image that keep their size when the image
// is stretched (left, top, right, bottom).
struct ImageCorners {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool isEmpty() const { return left <= 0 && top <= 0 && right <= 0 && bottom <= 0; }
};

struct ImageDrawOptions {
  // Part of the source to draw; the whole image when empty.
  SkRect source;
  ImageCorners corners;
  uint8_t alpha = 255;
  // With corners: leave the centre piece out.
  bool hole = false;
  // Repeat the (centre) piece instead of stretching it.
  bool xtiled = false;
  bool ytiled = false;
};

class GraphicsContext {
 public:
  // Paints through `cr`, which the caller keeps.
  explicit GraphicsContext(cairo_t* cr);
  // Paints into `target`.
  explicit GraphicsContext(Image& target);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  cairo_t* cairo() const { return cr_; }

  void save();
  void restore();
  void translate(float dx, float dy);
  // Narrows the clip; restore() widens it again.
  void clipRect(const SkRect& rect);
  void clipRoundRect(const SkRect& rect, float rx, float ry);
  // The clip in current coordinates (empty when nothing can be drawn).
  SkRect clipBounds() const;

  // Replaces every pixel under the clip by `color` (no blending).
  void clear(ARGB color);
  void fillRect(const SkRect& rect, ARGB color);
  // A border of `width` pixels lying inside `rect`.
  void strokeRect(const SkRect& rect, ARGB color, float width);
  // Radii are limited to half of the shorter side.
  void fillRoundRect(const SkRect& rect, float rx, float ry, ARGB color);
  void strokeRoundRect(const SkRect& rect, float rx, float ry, ARGB color, float width);
  void drawLine(SkPoint from, SkPoint to, ARGB color, float width);

  void drawImage(const Image& image, const SkRect& dest, const ImageDrawOptions& options = {});

  // Plain text placed in `box` by the flags of text_flags.h.
  void drawText(std::wstring_view text, const SkRect& box, const Font& font, ARGB color,
                uint32_t flags);
  // Text with styled spans, placed the same way.
  void drawText(std::wstring_view text, const std::vector<TextSpan>& spans, const SkRect& box,
                const Font& font, ARGB color, uint32_t flags);

  // Size of `text` laid out with `flags`, wrapped at `max_width` when the flags
  // allow several lines (max_width <= 0: no limit). Needs no display.
  static SkSize measureTextSize(std::wstring_view text, const Font& font,
                                uint32_t flags = kTextSingleLine, int max_width = 0);

 private:
  void drawLayout(TextLayout& layout, const SkRect& box, ARGB color);

  cairo_t* cr_;
  bool owns_;
};

}  // namespace Orvo
