// The flat seek track shared by the player progress bar and the enhanced
// slider: the value under a mouse x, and the painting of the played and
// unplayed parts. A track whose maximum is not above its minimum has no
// range: every x gives the minimum and nothing is played.
#pragma once

#include "platform/orvo/graphics_context.h"
#include "platform/skindo/core/win_types.h"

struct SliderTrack {
  RECT rect;  // the control's rectangle, in the painted coordinates
  int thumb_width = 0;
  int min = 0;
  int max = 0;
  int value = 0;

  bool HasRange() const { return max > min; }
  // The value under x: the ends (half a thumb in from each edge) give the
  // maximum and the minimum, the track between them is linear.
  int ValueAt(int x) const;
  // The played part from the left edge up to the value, the unplayed rest,
  // both between a quarter and three quarters of the height, rounded by
  // `radius`.
  void Paint(Orvo::GraphicsContext& context, float radius) const;
};
