// Draws one moment of a music video with cairo and pango: the one drawing
// code of the preview player and of the output jobs.
//
// A photo is turned by its rotation (quarter turns), cropped (pixels of the
// turned picture; x or y outside it shows black; a zero width or height takes
// the whole turned side), fitted into the scene on black, moved and zoomed
// by the template's motion over its time and tinted. The first
// transitionDuration ms of a photo's entry are the transition from the entry
// before it. Texts are placed in scene pixels by their anchor, sizes clamped
// to 4..400. The scene is scaled to fit the target, centred on black.
//
// Stateless; callable from any thread with its own cairo context.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/trimora/image_cache.h"
#include "platform/trimora/scene_model.h"

namespace trimora {

// A decoded photo and the size of the upright picture in its file (crop
// rectangles are in those pixels, turned).
struct ScenePicture {
  PicturePtr picture;
  int naturalWidth = 0;
  int naturalHeight = 0;
};

// Hands the renderer its pictures; null pictures draw black.
class ScenePictureSource {
 public:
  virtual ~ScenePictureSource() = default;
  virtual ScenePicture Photo(int index) = 0;
  virtual ScenePicture TitleImage() = 0;
};

class SceneRenderer {
 public:
  static constexpr int kMinFontSize = MVSubtitle::kMinFontSize;
  static constexpr int kMaxFontSize = MVSubtitle::kMaxFontSize;

  // Draws the moment `ms` of `model` into `cr`, whose target is width x height.
  static void Draw(cairo_t* cr, int width, int height, const SceneModel& model, int64_t ms,
                   ScenePictureSource& pictures);

  // The rectangle (scene pixels) where a text of w x h lands by its anchor
  // inside a picture of picture_width x picture_height: {left, top}.
  static void PlaceSubtitle(const MVSubtitle& subtitle, int w, int h, int picture_width,
                            int picture_height, int* left, int* top);

  // The indices of the photos that moment shows (the entry's and, inside a
  // transition, the one before).
  static std::vector<int> PhotosAt(const SceneModel& model, int64_t ms);
};

}  // namespace trimora
