/*
 * Wraps a pango layout for one block of text. Setters record text, font, spans, flags and box size
 * and mark the layout dirty; every query and draw first calls ensureLayout, which rebuilds the
 * pango state only when something changed or the font system's generation moved on. The wide text
 * is kept with its UTF-8 form and a table of per-character byte offsets, because pango indexes by
 * byte while callers and spans use character indices; byteIndex and characterIndex translate
 * between the two.
 */
#include "platform/orvo/text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/orvo/font_system.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/text_flags.h"

namespace Orvo {

namespace {

// Encodes one code point as UTF-8; values beyond U+10FFFF or in the surrogate range become U+FFFD.
// Example: U+00E9 takes the two-byte branch and gives 0xC3 0xA9.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Widens an 8-bit channel to pango's 16-bit range, so 255 maps to 65535.
guint16 Channel16(uint8_t value) { return static_cast<guint16>(value * 257); }

}  // namespace

TextLayout::TextLayout() = default;

TextLayout::~TextLayout() {
  // layout_ is made lazily by ensureLayout and may still be null here.
  if (layout_) g_object_unref(layout_);
}

void TextLayout::setText(std::wstring_view text) {
  // An unchanged text is skipped only when the offset table exists; setFlags clears that table to
  // force re-encoding.
  if (text == text_ && !byte_offsets_.empty()) return;
  text_.assign(text);
  utf8_.clear();
  byte_offsets_.clear();
  byte_offsets_.reserve(text_.size() + 1);
  // With the single-line flag, CR and LF are encoded as spaces so line breaks show as blanks,
  // while text_ keeps the originals and the offsets stay one per character.
  const bool single = flags_ & kTextSingleLine;
  for (wchar_t c : text_) {
    // Records where each character's bytes start, then the end, giving text_.size()+1 entries.
    // Example: L"aé" gives 3 UTF-8 bytes and offsets {0, 1, 3}.
    byte_offsets_.push_back(static_cast<uint32_t>(utf8_.size()));
    uint32_t code = static_cast<uint32_t>(c);
    if (single && (code == '\n' || code == '\r')) code = ' ';
    AppendUtf8(&utf8_, code);
  }
  byte_offsets_.push_back(static_cast<uint32_t>(utf8_.size()));
  dirty_ = true;
}

void TextLayout::setFont(const Font& font) {
  if (font == font_) return;
  font_ = font;
  dirty_ = true;
}

void TextLayout::setSpans(std::vector<TextSpan> spans) {
  // Spans are not compared, so any call rebuilds the layout on next use.
  spans_ = std::move(spans);
  dirty_ = true;
}

void TextLayout::setFlags(uint32_t flags) {
  if (flags == flags_) return;
  // Only the single-line flag changes the UTF-8 form, so only then is the text re-encoded; text_
  // is copied first because setText assigns text_ from the view it receives, and clearing the
  // table defeats its early return.
  const bool single_changed = (flags ^ flags_) & kTextSingleLine;
  flags_ = flags;
  if (single_changed) {
    const std::wstring copy = text_;
    text_.clear();
    byte_offsets_.clear();
    setText(copy);
  }
  dirty_ = true;
}

void TextLayout::setBox(int width, int height) {
  if (width == box_width_ && height == box_height_) return;
  box_width_ = width;
  box_height_ = height;
  dirty_ = true;
}

size_t TextLayout::byteIndex(size_t character) const {
  // Indices past the end clamp to the final entry, the byte length of the text; with no table yet
  // the result is 0.
  if (byte_offsets_.empty()) return 0;
  return byte_offsets_[std::min(character, byte_offsets_.size() - 1)];
}

size_t TextLayout::characterIndex(size_t byte) const {
  // lower_bound finds the first character starting at or after `byte`, so a byte inside a
  // multi-byte character maps to the next character. Example: offsets {0, 1, 3}, byte 2 gives 2; a
  // byte past the end gives text_.size().
  const auto it = std::lower_bound(byte_offsets_.begin(), byte_offsets_.end(), byte);
  if (it == byte_offsets_.end()) return text_.size();
  return static_cast<size_t>(it - byte_offsets_.begin());
}

void TextLayout::ensureLayout() {
  // Builds the offset table (one end entry for empty text) when none exists yet.
  if (byte_offsets_.empty()) setText(text_);
  const unsigned generation = FontSystem::Generation();
  if (!dirty_ && layout_ && generation == generation_) return;
  // A new font-system generation discards the pango layout and makes a fresh one from the current
  // context, even when nothing else changed.
  if (!layout_ || generation != generation_) {
    if (layout_) g_object_unref(layout_);
    layout_ = pango_layout_new(FontSystem::Get().context());
    generation_ = generation;
  }
  dirty_ = false;
  pango_layout_set_text(layout_, utf8_.data(), static_cast<int>(utf8_.size()));
  PangoFontDescription* description = FontSystem::Get().Describe(font_);
  pango_layout_set_font_description(layout_, description);
  pango_font_description_free(description);

  const bool single = flags_ & kTextSingleLine;
  const bool ellipsis = flags_ & kTextEndEllipsis;
  pango_layout_set_single_paragraph_mode(layout_, single);
  // Word-then-character wrapping is always requested; it only takes effect when a width is set
  // below.
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(layout_, ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  // One line is placed by hand; several lines are wrapped and aligned by pango.
  if (box_width_ > 0 && (!single || ellipsis))
    pango_layout_set_width(layout_, box_width_ * PANGO_SCALE);
  else
    pango_layout_set_width(layout_, -1);
  // A height limit is given only for multi-line text with ellipsis, so pango drops lines that do
  // not fit and ellipsizes the last one kept.
  pango_layout_set_height(
      layout_, (!single && ellipsis && box_height_ > 0) ? box_height_ * PANGO_SCALE : -1);
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
  // Pango can align only within a set width; single lines are placed by originInBox instead. With
  // both flags set, right wins over centre.
  if (!single && box_width_ > 0) {
    if (flags_ & kTextCenter) alignment = PANGO_ALIGN_CENTER;
    if (flags_ & kTextRight) alignment = PANGO_ALIGN_RIGHT;
  }
  pango_layout_set_alignment(layout_, alignment);

  PangoAttrList* attributes = pango_attr_list_new();
  // Span ends are character indices; converting them through byteIndex keeps each attribute on
  // whole UTF-8 sequences.
  auto insert = [&](PangoAttribute* attribute, size_t start, size_t end) {
    attribute->start_index = static_cast<guint>(byteIndex(start));
    attribute->end_index = static_cast<guint>(byteIndex(end));
    pango_attr_list_insert(attributes, attribute);
  };
  if (font_.underline) insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), 0, text_.size());
  if (font_.strikeout) insert(pango_attr_strikethrough_new(TRUE), 0, text_.size());
  for (const TextSpan& span : spans_) {
    // Empty or reversed spans are skipped.
    if (span.end <= span.start) continue;
    if (span.color) {
      const ARGB c = *span.color;
      insert(pango_attr_foreground_new(Channel16(RedOf(c)), Channel16(GreenOf(c)),
                                       Channel16(BlueOf(c))),
             span.start, span.end);
      // Pango's foreground attribute carries no alpha, so span alpha is a separate attribute over
      // the same range.
      insert(pango_attr_foreground_alpha_new(Channel16(AlphaOf(c))), span.start, span.end);
    }
    if (span.bold) insert(pango_attr_weight_new(PANGO_WEIGHT_BOLD), span.start, span.end);
    if (span.italic) insert(pango_attr_style_new(PANGO_STYLE_ITALIC), span.start, span.end);
    if (span.underline)
      insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), span.start, span.end);
  }
  pango_layout_set_attributes(layout_, attributes);
  // The layout keeps its own reference to the list, so ours is dropped.
  pango_attr_list_unref(attributes);
}

SkSize TextLayout::size() {
  ensureLayout();
  PangoRectangle logical;
  // Logical extents in whole pixels; empty text still measures one line high.
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  return SkSize::Make(static_cast<float>(logical.width), static_cast<float>(logical.height));
}

int TextLayout::lineCount() {
  ensureLayout();
  return pango_layout_get_line_count(layout_);
}

SkPoint TextLayout::originInBox() {
  const SkSize extent = size();
  float x = 0;
  float y = 0;
  // Multi-line text is aligned horizontally by pango inside the box width.
  if ((flags_ & kTextSingleLine) && box_width_ > 0) {
    const float room = static_cast<float>(box_width_) - extent.width();
    if (flags_ & kTextCenter)
      x = std::floor(room / 2);
    else if (flags_ & kTextRight)
      x = room;
  }
  if (box_height_ > 0) {
    const float room = static_cast<float>(box_height_) - extent.height();
    if (flags_ & kTextVCenter)
      y = std::floor(room / 2);
    else if (flags_ & kTextBottom)
      y = room;
  }
  return SkPoint::Make(x, y);
}

SkRect TextLayout::caretRect(size_t index) {
  ensureLayout();
  PangoRectangle position;
  pango_layout_index_to_pos(layout_, static_cast<int>(byteIndex(index)), &position);
  // Pango positions are in PANGO_SCALE units; dividing gives pixels.
  const float x = static_cast<float>(position.x) / PANGO_SCALE;
  const float y = static_cast<float>(position.y) / PANGO_SCALE;
  const float h = static_cast<float>(position.height) / PANGO_SCALE;
  return SkRect::MakeXYWH(x, y, 0, h);
}

size_t TextLayout::hitTest(float x, float y) {
  ensureLayout();
  int byte = 0;
  int trailing = 0;
  // Pango returns the byte of the character under the point and a non-zero trailing count when the
  // point lies in its later half, so adding it puts the index after that character, clamped to the
  // text length.
  pango_layout_xy_to_index(layout_, static_cast<int>(x * PANGO_SCALE),
                           static_cast<int>(y * PANGO_SCALE), &byte, &trailing);
  size_t index = characterIndex(static_cast<size_t>(byte));
  return std::min(index + static_cast<size_t>(trailing), text_.size());
}

std::vector<SkRect> TextLayout::selectionRects(size_t start, size_t end) {
  std::vector<SkRect> rects;
  ensureLayout();
  // An empty or reversed range gives no rectangles.
  if (end <= start) return rects;
  const int first = static_cast<int>(byteIndex(start));
  const int last = static_cast<int>(byteIndex(end));
  PangoLayoutIter* iter = pango_layout_get_iter(layout_);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    // Lines wholly outside the byte range are skipped; in a do-while, continue still reaches the
    // loop condition, so the iterator advances.
    if (line->start_index + line->length < first || line->start_index > last) continue;
    int y0 = 0;
    int y1 = 0;
    pango_layout_iter_get_line_yrange(iter, &y0, &y1);
    int* ranges = nullptr;
    int count = 0;
    // The range is clipped to this line; each returned pair of x values becomes one rectangle
    // spanning the line's full height.
    pango_layout_line_get_x_ranges(line, std::max(first, line->start_index),
                                   std::min(last, line->start_index + line->length), &ranges,
                                   &count);
    for (int i = 0; i < count; ++i) {
      rects.push_back(SkRect::MakeLTRB(static_cast<float>(ranges[2 * i]) / PANGO_SCALE,
                                       static_cast<float>(y0) / PANGO_SCALE,
                                       static_cast<float>(ranges[2 * i + 1]) / PANGO_SCALE,
                                       static_cast<float>(y1) / PANGO_SCALE));
    }
    g_free(ranges);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return rects;
}

void TextLayout::draw(GraphicsContext& context, float x, float y, ARGB color) {
  ensureLayout();
  cairo_t* cr = context.cairo();
  // Save and restore keep the colour and current point set here out of the caller's context; span
  // colours drawn by pango override this source colour.
  cairo_save(cr);
  cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0,
                        AlphaOf(color) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

}  // namespace Orvo
