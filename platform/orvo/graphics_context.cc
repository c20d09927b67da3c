/*
 * Draws shapes, images and text through a cairo context that is either borrowed or created on an
 * image's surface and destroyed with this object. Draw calls return early for empty rectangles and
 * fully transparent colours, and stroke calls also for non-positive widths. Rounded shapes share
 * RoundRectPath. Images go through DrawPiece once, or nine times for a 9-slice. Text is laid out
 * by TextLayoutCache, or by a one-off layout when spans are given, and painted by drawLayout
 * clipped to its box. Clips and transforms live on cairo's state stack, so save() and restore()
 * must pair.
 */
#include "platform/orvo/graphics_context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/orvo/image.h"
#include "platform/orvo/text_flags.h"
#include "platform/orvo/text_layout_cache.h"

namespace Orvo {

namespace {

void SetColor(cairo_t* cr, ARGB color) {
  // cairo takes channels from 0 to 1, and the colour is passed without premultiplying.
  cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0,
                        AlphaOf(color) / 255.0);
}

void RoundRectPath(cairo_t* cr, const SkRect& r, float rx, float ry) {
  // Radii are capped at half a side: a 20 by 10 rectangle with both radii 8 gets rx 8 and ry 5.
  // Callers pass non-empty rectangles, so the upper bounds are positive, as std::clamp needs.
  rx = std::clamp(rx, 0.0f, r.width() / 2);
  ry = std::clamp(ry, 0.0f, r.height() / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, r.fLeft, r.fTop, r.width(), r.height());
    return;
  }
  // Quarter ellipses at the corners, drawn as scaled arcs.
  auto corner = [cr, rx, ry](double cx, double cy, double from, double to) {
    // Path points are transformed as they are added, so restoring keeps the elliptic arc while
    // undoing the scale.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  // A new sub-path keeps the first arc from joining any current point; cairo joins each later arc
  // to the previous one with a straight edge.
  cairo_new_sub_path(cr);
  corner(r.fRight - rx, r.fTop + ry, -M_PI / 2, 0);
  corner(r.fRight - rx, r.fBottom - ry, 0, M_PI / 2);
  corner(r.fLeft + rx, r.fBottom - ry, M_PI / 2, M_PI);
  corner(r.fLeft + rx, r.fTop + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Draws `source` of the image stretched (or tiled) over `dest`.
void DrawPiece(cairo_t* cr, const Image& image, const SkRect& source, const SkRect& dest,
               double alpha, bool xtiled, bool ytiled) {
  if (source.isEmpty() || dest.isEmpty()) return;
  cairo_surface_t* piece = cairo_surface_create_for_rectangle(
      image.surface(), source.fLeft, source.fTop, source.width(), source.height());
  cairo_save(cr);
  cairo_rectangle(cr, dest.fLeft, dest.fTop, dest.width(), dest.height());
  cairo_clip(cr);
  const double sx = xtiled ? 1.0 : dest.width() / source.width();
  // A tiled axis keeps scale 1 so the piece repeats at its own size; a 10 by 10 piece drawn
  // untiled into 30 by 20 gets scales 3 and 2.
  const double sy = ytiled ? 1.0 : dest.height() / source.height();
  cairo_translate(cr, dest.fLeft, dest.fTop);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, piece, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  if (xtiled || ytiled) {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  } else {
    // PAD extends the edge pixels past the piece, so filtering at the border does not blend in
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  }
  const bool unscaled = std::abs(sx - 1.0) < 1e-6 && std::abs(sy - 1.0) < 1e-6;
  cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  if (alpha >= 1.0)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(piece);
}

}  // namespace

GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr), owns_(false) {}

// Owned context, destroyed in the destructor; the cairo_t constructor only borrows its context.
GraphicsContext::GraphicsContext(Image& target)
    : cr_(cairo_create(target.surface())), owns_(true) {}

GraphicsContext::~GraphicsContext() {
  if (owns_) cairo_destroy(cr_);
}

void GraphicsContext::save() { cairo_save(cr_); }
void GraphicsContext::restore() { cairo_restore(cr_); }
void GraphicsContext::translate(float dx, float dy) { cairo_translate(cr_, dx, dy); }

void GraphicsContext::clipRect(const SkRect& rect) {
  cairo_rectangle(cr_, rect.fLeft, rect.fTop, std::max(0.0f, rect.width()),
                  std::max(0.0f, rect.height()));
  cairo_clip(cr_);
}

void GraphicsContext::clipRoundRect(const SkRect& rect, float rx, float ry) {
  if (rect.isEmpty()) {
    // An empty rectangle leaves a zero-area clip, so nothing draws until the matching restore.
    clipRect(SkRect{});
    return;
  }
  RoundRectPath(cr_, rect, rx, ry);
  cairo_clip(cr_);
}

SkRect GraphicsContext::clipBounds() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  return SkRect::MakeLTRB(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2));
}

void GraphicsContext::clear(ARGB color) {
  cairo_save(cr_);
  // SOURCE replaces pixels, alpha included, instead of blending, over the whole current clip;
  // restore puts the operator back.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  SetColor(cr_, color);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void GraphicsContext::fillRect(const SkRect& rect, ARGB color) {
  if (rect.isEmpty() || AlphaOf(color) == 0) return;
  SetColor(cr_, color);
  cairo_rectangle(cr_, rect.fLeft, rect.fTop, rect.width(), rect.height());
  cairo_fill(cr_);
}

void GraphicsContext::strokeRect(const SkRect& rect, ARGB color, float width) {
  if (rect.isEmpty() || width <= 0 || AlphaOf(color) == 0) return;
  // The line is capped at half the smaller side and the path is inset by half of it, so the stroke
  // stays inside: a 10 by 4 rectangle with width 3 gets w 2 and an 8 by 2 path.
  const float w = std::min({width, rect.width() / 2, rect.height() / 2});
  SetColor(cr_, color);
  cairo_set_line_width(cr_, w);
  cairo_rectangle(cr_, rect.fLeft + w / 2, rect.fTop + w / 2, rect.width() - w, rect.height() - w);
  cairo_stroke(cr_);
}

void GraphicsContext::fillRoundRect(const SkRect& rect, float rx, float ry, ARGB color) {
  if (rect.isEmpty() || AlphaOf(color) == 0) return;
  SetColor(cr_, color);
  RoundRectPath(cr_, rect, rx, ry);
  cairo_fill(cr_);
}

void GraphicsContext::strokeRoundRect(const SkRect& rect, float rx, float ry, ARGB color,
                                      float width) {
  if (rect.isEmpty() || width <= 0 || AlphaOf(color) == 0) return;
  SkRect inner = rect;
  // Insetting by half the width keeps the stroke inside `rect`, and the reduced radii make its
  // outer edge follow rx and ry; a width reaching the smaller side empties `inner`.
  inner.inset(width / 2, width / 2);
  if (inner.isEmpty()) return;
  SetColor(cr_, color);
  cairo_set_line_width(cr_, width);
  RoundRectPath(cr_, inner, std::max(0.0f, rx - width / 2), std::max(0.0f, ry - width / 2));
  cairo_stroke(cr_);
}

void GraphicsContext::drawLine(SkPoint from, SkPoint to, ARGB color, float width) {
  if (width <= 0 || AlphaOf(color) == 0) return;
  SetColor(cr_, color);
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, from.fX, from.fY);
  cairo_line_to(cr_, to.fX, to.fY);
  cairo_stroke(cr_);
}

void GraphicsContext::drawImage(const Image& image, const SkRect& dest,
                                const ImageDrawOptions& options) {
  if (dest.isEmpty() || options.alpha == 0) return;
  SkRect source = options.source;
  SkRect bounds =
      SkRect::MakeWH(static_cast<float>(image.width()), static_cast<float>(image.height()));
  // An empty source means the whole image, and a source outside the image draws nothing;
  // options.alpha runs from 0 to 255.
  if (source.isEmpty()) source = bounds;
  if (!source.intersect(bounds)) return;
  const double alpha = options.alpha / 255.0;
  const ImageCorners& c = options.corners;
  if (c.isEmpty()) {
    DrawPiece(cr_, image, source, dest, alpha, options.xtiled, options.ytiled);
    return;
  }
  // 9-slice: corners keep their size (shrunk to fit), edges stretch one way,
  // the centre both ways.
  const float sl = std::min<float>(c.left, source.width());
  // Source corners are capped so that left plus right fits the source width, and top plus bottom
  // its height.
  const float sr = std::min<float>(c.right, source.width() - sl);
  const float st = std::min<float>(c.top, source.height());
  const float sb = std::min<float>(c.bottom, source.height() - st);
  float dl = sl, dr = sr, dt = st, db = sb;
  // Destination corners that do not fit shrink in proportion: corners of 10 and 10 into a 12 wide
  // destination give k 0.6 and corners of 6. The centre column is left empty, and DrawPiece skips
  // it.
  if (dl + dr > dest.width()) {
    const float k = dest.width() / (dl + dr);
    dl *= k;
    dr *= k;
  }
  if (dt + db > dest.height()) {
    const float k = dest.height() / (dt + db);
    dt *= k;
    db *= k;
  }
  // Column and row boundaries; piece (row, col) spans index col to col+1 and row to row+1.
  const float sx[4] = {source.fLeft, source.fLeft + sl, source.fRight - sr, source.fRight};
  const float sy[4] = {source.fTop, source.fTop + st, source.fBottom - sb, source.fBottom};
  const float dx[4] = {dest.fLeft, dest.fLeft + dl, dest.fRight - dr, dest.fRight};
  const float dy[4] = {dest.fTop, dest.fTop + dt, dest.fBottom - db, dest.fBottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1 && options.hole) continue;
      const bool centre_x = col == 1;
      const bool centre_y = row == 1;
      // Tiling applies only along the stretched axis of the middle row or column; corners are
      // always stretched.
      DrawPiece(cr_, image, SkRect::MakeLTRB(sx[col], sy[row], sx[col + 1], sy[row + 1]),
                SkRect::MakeLTRB(dx[col], dy[row], dx[col + 1], dy[row + 1]), alpha,
                centre_x && options.xtiled, centre_y && options.ytiled);
    }
  }
}

void GraphicsContext::drawLayout(TextLayout& layout, const SkRect& box, ARGB color) {
  // The layout gives where its text sits inside the box; the clip keeps overflow out, and restore
  // removes the clip.
  const SkPoint origin = layout.originInBox();
  save();
  clipRect(box);
  layout.draw(*this, box.fLeft + origin.fX, box.fTop + origin.fY, color);
  restore();
}

void GraphicsContext::drawText(std::wstring_view text, const SkRect& box, const Font& font,
                               ARGB color, uint32_t flags) {
  if (text.empty() || box.isEmpty() || AlphaOf(color) == 0) return;
  // Cached by text, font, flags and the box size truncated to whole pixels.
  auto layout = TextLayoutCache::Get().Lookup(text, font, flags, static_cast<int>(box.width()),
                                              static_cast<int>(box.height()));
  drawLayout(*layout, box, color);
}

void GraphicsContext::drawText(std::wstring_view text, const std::vector<TextSpan>& spans,
                               const SkRect& box, const Font& font, ARGB color, uint32_t flags) {
  if (spans.empty()) {
    drawText(text, box, font, color, flags);
    return;
  }
  if (text.empty() || box.isEmpty()) return;
  // Span layouts are not cached; a new one is built on each call.
  TextLayout layout;
  layout.setFlags(flags);
  layout.setText(text);
  layout.setFont(font);
  layout.setSpans(spans);
  layout.setBox(static_cast<int>(box.width()), static_cast<int>(box.height()));
  drawLayout(layout, box, color);
}

SkSize GraphicsContext::measureTextSize(std::wstring_view text, const Font& font, uint32_t flags,
                                        int max_width) {
  // A non-positive max_width is passed as 0, and the height is always 0.
  auto layout = TextLayoutCache::Get().Lookup(text, font, flags, max_width > 0 ? max_width : 0, 0);
  return layout->size();
}

}  // namespace Orvo
