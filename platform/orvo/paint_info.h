// What a paint pass hands to each painted object: the graphics context and
// the part of the target that needs painting (in the context's coordinates).
#pragma once

#include "platform/orvo/geometry.h"
#include "platform/orvo/graphics_context.h"

namespace Orvo {

struct PaintInfo {
  PaintInfo(GraphicsContext& context_in, const SkRect& rect_in)
      : context(context_in), rect(rect_in) {}

  GraphicsContext& context;
  SkRect rect;
};

}  // namespace Orvo
