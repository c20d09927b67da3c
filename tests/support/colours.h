// Opaque colours as the drawing layers store them (0xAARRGGBB).
#pragma once

#include <cstdint>

inline constexpr uint32_t kRed = 0xFFFF0000;
inline constexpr uint32_t kBlue = 0xFF0000FF;
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
