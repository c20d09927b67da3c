// Drawing helpers shared by the controls: colours, borders, image
// descriptions and text in skin fonts, in window coordinates.
#pragma once

#include <string>

#include "platform/orvo/graphics_context.h"
#include "platform/skindo/core/draw_info.h"
#include "platform/skindo/core/ui_defs.h"

namespace DuiLib {

class CPaintManagerUI;

class CRenderEngine {
 public:
  static SkRect ToSkRect(const RECT& rect);

  static void DrawColor(Orvo::GraphicsContext& context, const RECT& rect, ARGB color);
  // A border of `size` pixels inside `rect`; rounded when `round` is not 0.
  static void DrawBorder(Orvo::GraphicsContext& context, const RECT& rect, int size, ARGB color,
                         SIZE round);
  // Draws an image description for a control at `item`, limited to `paint`.
  // False when the image cannot be loaded.
  static bool DrawImageString(Orvo::GraphicsContext& context, CPaintManagerUI* manager,
                              const RECT& item, const RECT& paint, const std::wstring& description);
  static void DrawImage(Orvo::GraphicsContext& context, const Orvo::Image& image, const RECT& dest,
                        const TDrawInfo& info);
  static void DrawText(Orvo::GraphicsContext& context, CPaintManagerUI* manager, const RECT& rect,
                       const std::wstring& text, ARGB color, const std::wstring& fontId,
                       UINT style);
  // Text with the label markup (see CTextMarkup).
  static void DrawHtmlText(Orvo::GraphicsContext& context, CPaintManagerUI* manager,
                           const RECT& rect, const std::wstring& text, ARGB color,
                           const std::wstring& fontId, UINT style);
};

}  // namespace DuiLib
