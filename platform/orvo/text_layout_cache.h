// Recently drawn text layouts, so repainting unchanged text does not lay it
// out again. One cache per thread, like the font system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/orvo/font.h"
#include "platform/orvo/text_layout.h"

namespace Orvo {

class TextLayoutCache {
 public:
  static TextLayoutCache& Get();

  // A layout of plain `text` with these settings, made on first use.
  std::shared_ptr<TextLayout> Lookup(std::wstring_view text, const Font& font, uint32_t flags,
                                     int box_width, int box_height);
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  static constexpr size_t kCapacity = 2048;

  std::unordered_map<std::wstring, std::shared_ptr<TextLayout>> entries_;
  unsigned generation_ = 0;
};

}  // namespace Orvo
