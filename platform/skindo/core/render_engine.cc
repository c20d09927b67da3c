/*
 * Draws fills, borders, skin-described images and plain or marked-up text onto an Orvo graphics
 * context. Each drawing call converts integer RECTs to float rects through ToSkRect.
 * DrawImageString parses the description through a shared cache, asks the paint manager for the
 * image file, and places it relative to the item before handing it to DrawImage. The text calls
 * take their font from the manager by id, or use a default font when there is no manager.
 */
#include "platform/skindo/core/render_engine.h"

#include <algorithm>
#include <map>

#include "platform/orvo/image.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/text_markup.h"

namespace DuiLib {

namespace {

// Parsed image descriptions, kept because controls repaint with the same ones.
const TDrawInfo& ParsedDrawInfo(const std::wstring& description) {
  static auto* cache = new std::map<std::wstring, TDrawInfo>;
  auto found = cache->find(description);
  if (found != cache->end()) return found->second;
  // Once more than 4096 descriptions are stored, the whole cache is emptied before the new one is
  // added, so its size stays bounded.
  if (cache->size() > 4096) cache->clear();
  // emplace returns the new entry's iterator; the returned reference points into the map entry
  // itself.
  return cache->emplace(description, TDrawInfo::Parse(description)).first->second;
}

}  // namespace

SkRect CRenderEngine::ToSkRect(const RECT& rect) {
  return SkRect::MakeLTRB(static_cast<float>(rect.left), static_cast<float>(rect.top),
                          static_cast<float>(rect.right), static_cast<float>(rect.bottom));
}

void CRenderEngine::DrawColor(Orvo::GraphicsContext& context, const RECT& rect, ARGB color) {
  context.fillRect(ToSkRect(rect), color);
}

void CRenderEngine::DrawBorder(Orvo::GraphicsContext& context, const RECT& rect, int size,
                               ARGB color, SIZE round) {
  // A zero or negative width, or a fully transparent color, draws nothing.
  if (size <= 0 || Orvo::AlphaOf(color) == 0) return;
  // Corners are rounded only when both radii are positive, so round {4, 0} strokes a square
  // rectangle.
  if (round.cx > 0 && round.cy > 0)
    context.strokeRoundRect(ToSkRect(rect), static_cast<float>(round.cx),
                            static_cast<float>(round.cy), color, static_cast<float>(size));
  else
    context.strokeRect(ToSkRect(rect), color, static_cast<float>(size));
}

void CRenderEngine::DrawImage(Orvo::GraphicsContext& context, const Orvo::Image& image,
                              const RECT& dest, const TDrawInfo& info) {
  Orvo::ImageDrawOptions options;
  // The source rectangle is passed only when the description gave one.
  if (info.hasSource) options.source = ToSkRect(info.source);
  options.corners =
      Orvo::ImageCorners{info.corner.left, info.corner.top, info.corner.right, info.corner.bottom};
  options.alpha = info.fade;
  options.hole = info.hole;
  options.xtiled = info.xtiled;
  options.ytiled = info.ytiled;
  context.drawImage(image, ToSkRect(dest), options);
}

bool CRenderEngine::DrawImageString(Orvo::GraphicsContext& context, CPaintManagerUI* manager,
                                    const RECT& item, const RECT& paint,
                                    const std::wstring& description) {
  // False means nothing could be drawn: no description, no manager, no file named, or the image
  // did not load.
  if (description.empty() || !manager) return false;
  const TDrawInfo& info = ParsedDrawInfo(description);
  if (info.file.empty()) return false;
  const auto image = manager->GetImage(info.file);
  if (!image) return false;
  RECT dest = item;
  // Dest offsets are relative to the item's top-left and are clamped to its right and bottom: item
  // {10,10,50,50} with dest {5,5,60,20} gives {15,15,50,30}.
  if (info.hasDest) {
    dest = RECT{item.left + info.dest.left, item.top + info.dest.top, item.left + info.dest.right,
                item.top + info.dest.bottom};
    dest.right = std::min(dest.right, item.right);
    dest.bottom = std::min(dest.bottom, item.bottom);
  }
  RECT visible;
  // An image outside the dirty rectangle is skipped but still counts as drawn.
  if (!IntersectRect(&visible, dest, paint)) return true;
  DrawImage(context, *image, dest, info);
  return true;
}

void CRenderEngine::DrawText(Orvo::GraphicsContext& context, CPaintManagerUI* manager,
                             const RECT& rect, const std::wstring& text, ARGB color,
                             const std::wstring& fontId, UINT style) {
  if (text.empty() || IsRectEmpty(rect)) return;
  const Orvo::Font font = manager ? manager->GetFont(fontId) : Orvo::Font{};
  context.drawText(text, ToSkRect(rect), font, color, style);
}

void CRenderEngine::DrawHtmlText(Orvo::GraphicsContext& context, CPaintManagerUI* manager,
                                 const RECT& rect, const std::wstring& text, ARGB color,
                                 const std::wstring& fontId, UINT style) {
  if (text.empty() || IsRectEmpty(rect)) return;
  std::wstring plain;
  std::vector<Orvo::TextSpan> spans;
  // Parse splits the markup into plain text and the styled spans over it.
  CTextMarkup::Parse(text, &plain, &spans);
  // A line break in the markup asks for several lines.
  if (plain.find(L'\n') != std::wstring::npos) style &= ~DT_SINGLELINE;
  const Orvo::Font font = manager ? manager->GetFont(fontId) : Orvo::Font{};
  context.drawText(plain, spans, ToSkRect(rect), font, color, style);
}

}  // namespace DuiLib
