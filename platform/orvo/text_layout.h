// One block of text laid out for drawing and measuring: font, wrapping,
// ellipsis, alignment and coloured or bold spans, on pango.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvo/color.h"
#include "platform/orvo/font.h"
#include "platform/orvo/geometry.h"

typedef struct _PangoLayout PangoLayout;

namespace Orvo {

class GraphicsContext;

// A styled range of the text, in character indices [start, end).
struct TextSpan {
  size_t start = 0;
  size_t end = 0;
  std::optional<ARGB> color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

class TextLayout {
 public:
  TextLayout();
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  void setText(std::wstring_view text);
  const std::wstring& text() const { return text_; }
  void setFont(const Font& font);
  void setSpans(std::vector<TextSpan> spans);
  // Flags of text_flags.h. Horizontal alignment needs a width (setBox).
  void setFlags(uint32_t flags);
  // The box the text is placed in: wrapping and ellipsis use its width, the
  // ellipsis of multi-line text its height. Zero or negative means unbounded.
  void setBox(int width, int height);

  // Extent of the laid-out text in pixels (one line high when empty).
  SkSize size();
  int lineCount();
  // Offset of the text inside the box for the alignment flags.
  SkPoint originInBox();

  // Caret rectangle (zero width) before character `index`, relative to the
  // text's origin.
  SkRect caretRect(size_t index);
  // Character index nearest to a point relative to the text's origin.
  size_t hitTest(float x, float y);
  // Rectangles covering the characters [start, end), one or more per line,
  // relative to the text's origin.
  std::vector<SkRect> selectionRects(size_t start, size_t end);

  // Draws the text with its top-left at (x, y) in `color` (spans may override).
  void draw(GraphicsContext& context, float x, float y, ARGB color);

 private:
  void ensureLayout();
  size_t byteIndex(size_t character) const;
  size_t characterIndex(size_t byte) const;

  std::wstring text_;
  std::string utf8_;
  std::vector<uint32_t> byte_offsets_;  // per character, plus the end
  Font font_;
  std::vector<TextSpan> spans_;
  uint32_t flags_ = 0;
  int box_width_ = 0;
  int box_height_ = 0;
  PangoLayout* layout_ = nullptr;
  unsigned generation_ = 0;
  bool dirty_ = true;
};

}  // namespace Orvo
