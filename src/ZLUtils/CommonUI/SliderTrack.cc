/*
 * Maps a mouse x to a slider value and paints the track split into a played and an unplayed part.
 * Both use the same rect, thumb_width, min, max and value, so a click and the painted split agree.
 */
#include "ZLUtils/CommonUI/SliderTrack.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr Orvo::ARGB kUnplayedColor = 0xFFE1E1E1;
constexpr Orvo::ARGB kPlayedColor = 0xFF5AA704;

}  // namespace

int SliderTrack::ValueAt(int x) const {
  if (!HasRange()) return min;
  const int half = thumb_width / 2;
  if (x >= rect.right - half) return max;
  if (x <= rect.left + half) return min;
  // The usable travel is the width less one thumb. For example, left 0, right 110, thumb 10, min 0
  // and max 100 make x 55 give 0 + 100 * (55 - 0 - 5) / 100 = 50. The product is taken in 64 bits
  // so that a wide range times a wide x cannot overflow int.
  const int64_t travel = rect.right - rect.left - thumb_width;
  if (travel <= 0) return min;
  return min + static_cast<int>(static_cast<int64_t>(max - min) * (x - rect.left - half) / travel);
}

void SliderTrack::Paint(Orvo::GraphicsContext& context, float radius) const {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const float ratio =
      HasRange() ? static_cast<float>(value - min) / static_cast<float>(max - min) : 0.0f;
  // The split lies half a thumb in from the left plus ratio times the travel, which is the mapping
  // ValueAt inverts.
  const float x =
      static_cast<float>(width - thumb_width) * ratio + static_cast<float>(thumb_width / 2);
  const float top = std::trunc(static_cast<float>(rect.top) + static_cast<float>(height) / 4);
  const float bottom = std::trunc(top + static_cast<float>(height) / 2);
  const float left = static_cast<float>(rect.left);
  context.fillRoundRect(
      Orvo::SkRect::MakeLTRB(left + x, top, static_cast<float>(rect.right), bottom), radius, radius,
      kUnplayedColor);
  context.fillRoundRect(Orvo::SkRect::MakeLTRB(left, top, left + x, bottom), radius, radius,
                        kPlayedColor);
}
