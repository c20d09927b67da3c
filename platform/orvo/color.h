// Colours of the render layer: 32-bit ARGB, alpha in the top byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace Orvo {

using ARGB = uint32_t;

constexpr uint8_t AlphaOf(ARGB c) { return static_cast<uint8_t>(c >> 24); }
constexpr uint8_t RedOf(ARGB c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t GreenOf(ARGB c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(ARGB c) { return static_cast<uint8_t>(c); }
constexpr ARGB MakeARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b};
}

// Reads "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or "0xRRGGBB". Anything
// else, including stray characters after the digits, gives false.
bool ParseColor(std::wstring_view text, ARGB* color);

}  // namespace Orvo
