/*
 * Shares TextLayout objects per thread, keyed by text, font, flags and box size, so repeated
 * drawing and measuring reuse laid-out text. The whole map is dropped when the font system's
 * generation changes or when it reaches kCapacity entries.
 */
#include "platform/orvo/text_layout_cache.h"

#include <string>

#include "platform/orvo/font_system.h"

namespace Orvo {

TextLayoutCache& TextLayoutCache::Get() {
  thread_local TextLayoutCache cache;
  return cache;
}

std::shared_ptr<TextLayout> TextLayoutCache::Lookup(std::wstring_view text, const Font& font,
                                                    uint32_t flags, int box_width, int box_height) {
  if (generation_ != FontSystem::Generation()) {
    entries_.clear();
    generation_ = FontSystem::Generation();
  }
  std::wstring key;
  key.reserve(text.size() + font.family.size() + 16);
  key += font.family;
  key += L'\x1';
  key += std::to_wstring(font.size) + L',' + std::to_wstring(flags) + L',' +
         std::to_wstring(box_width) + L',' + std::to_wstring(box_height) + L',';
  // One digit encodes the four style bits, e.g. bold with underline gives '5'; \x1 separates the
  // free-form family and text from the numeric fields.
  key += static_cast<wchar_t>(L'0' + (font.bold ? 1 : 0) + (font.italic ? 2 : 0) +
                              (font.underline ? 4 : 0) + (font.strikeout ? 8 : 0));
  key += L'\x1';
  key += text;
  auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  if (entries_.size() >= kCapacity) entries_.clear();
  auto layout = std::make_shared<TextLayout>();
  // Flags go before the text so setText already sees the single-line flag and encodes line breaks
  // only once.
  layout->setFlags(flags);
  layout->setText(text);
  layout->setFont(font);
  layout->setBox(box_width, box_height);
  entries_.emplace(std::move(key), layout);
  return layout;
}

}  // namespace Orvo
