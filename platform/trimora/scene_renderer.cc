/*
 * Paints one moment of a slideshow scene into a cairo context. Draw clears the target to black,
 * scales the scene's own pixel space to fit and centres it, asks the model which entry covers the
 * time, and paints that entry alone or, in its first transitionDuration ms, blended with the entry
 * before. DrawEntry paints each entry on black: the title picture and texts for index -1, else a
 * photo turned, cropped and posed by interpolating its motion, then the tint and subtitles.
 * Pictures are fetched from the ScenePictureSource on every call; the only kept state is
 * UseShippedFonts' per-thread generation.
 */
#include "platform/trimora/scene_renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"

namespace trimora {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Floors on the measured text box handed to PlaceSubtitle, so short or empty layouts still anchor
// as at least 60x12; e.g. a 30 px wide text at anchor 2 in a 1280 scene gets left 1280 - 60 =
// 1220, not 1250.
constexpr int kMinTextWidth = 60;
constexpr int kMinTextHeight = 12;

// Deleters for unique_ptr, so surfaces, GObjects and font descriptions are released on every
// return path.
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Splits 0xAARRGGBB into cairo's 0..1 channels; e.g. 0x20FF8000 gives red 1.0, green 128/255, blue
// 0, alpha 32/255.
void SetColour(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

// A cairo view of a picture's pixels (read only).
SurfacePtr WrapPicture(const Picture& picture) {
  // The surface borrows the picture's buffer, so the Picture must outlive the returned surface.
  return SurfacePtr(cairo_image_surface_create_for_data(const_cast<unsigned char*>(picture.data()),
                                                        CAIRO_FORMAT_ARGB32, picture.width(),
                                                        picture.height(), picture.stride()));
}

// Folds any angle, negatives included, into 0..359 and keeps only quarter turns; e.g. -90 gives
// 270, while 45 gives 0 and draws upright.
int NormalisedTurn(int rotation) {
  const int turn = ((rotation % 360) + 360) % 360;
  return turn == 90 || turn == 180 || turn == 270 ? turn : 0;
}

// Progress 0 gives `from`, 1 gives `to`.
float Lerp(float from, float to, double progress) {
  return static_cast<float>(from + (to - from) * progress);
}

// Scenes name faces as the UI does ("楷体"): the shipped aliases apply here too,
// in the client and in the worker alike. This thread's default font map is
// made anew after the font configuration changed.
void UseShippedFonts() {
  Orvo::FontSystem::LoadShippedAliases();
  // Per thread, since each thread resets only its own default font map; the first call resets
  // unless Generation() is 0.
  thread_local unsigned seen = 0;
  const unsigned generation = Orvo::FontSystem::Generation();
  if (seen == generation) return;
  // Null drops the thread's default map, so the next layout builds one that sees the current font
  // configuration.
  pango_cairo_font_map_set_default(nullptr);
  seen = generation;
}

void DrawText(cairo_t* cr, const MVSubtitle& subtitle, int scene_width, int scene_height) {
  // Empty text skips all font work.
  if (subtitle.text.empty()) return;
  UseShippedFonts();
  std::unique_ptr<PangoLayout, ObjectUnref> layout(pango_cairo_create_layout(cr));
  std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_new());
  const std::string family = base::WideToUTF8(subtitle.fontName);
  pango_font_description_set_family(font.get(), family.empty() ? "Sans" : family.c_str());
  // Sizes are clamped to kMinFontSize..kMaxFontSize; e.g. 2 becomes 4.
  const int size =
      std::clamp(subtitle.fontSize, SceneRenderer::kMinFontSize, SceneRenderer::kMaxFontSize);
  // Absolute size is in the current user space, i.e. scene pixels, so text scales with the scene.
  pango_font_description_set_absolute_size(font.get(), double(size) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), subtitle.text.data(), static_cast<int>(subtitle.text.size()));
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
  int left = 0;
  int top = 0;
  SceneRenderer::PlaceSubtitle(subtitle, std::max(text_width, kMinTextWidth),
                               std::max(text_height, kMinTextHeight), scene_width, scene_height,
                               &left, &top);
  // pango_cairo_show_layout draws with the layout's top-left at the current point.
  cairo_move_to(cr, left, top);
  SetColour(cr, subtitle.color);
  pango_cairo_show_layout(cr, layout.get());
}

// Draws the picture turned and cropped, fitted into the scene, at `pose`.
void DrawPhoto(cairo_t* cr, const SceneModel& model, const MVPhoto& photo,
               const ScenePicture& source, const PhotoPose& pose) {
  const Picture* picture = source.picture.get();
  // Missing or empty pictures leave the black background.
  if (!picture || picture->width() <= 0 || source.naturalWidth <= 0) return;
  const int turn = NormalisedTurn(photo.rotation);
  const bool sideways = turn == 90 || turn == 270;
  // The turned picture, in file pixels.
  const int turned_width = sideways ? source.naturalHeight : source.naturalWidth;
  const int turned_height = sideways ? source.naturalWidth : source.naturalHeight;
  const int x = photo.cropX;
  const int y = photo.cropY;
  if (x < 0 || y < 0 || x >= turned_width || y >= turned_height) return;  // black
  // The crop is clipped to the turned picture, and a non-positive side takes the full turned side;
  // e.g. turned 4000x3000 with x 3500 and width 1000 gives w = 500.
  int w = std::min(turned_width - x, photo.cropWidth);
  int h = std::min(turned_height - y, photo.cropHeight);
  if (w <= 0) w = turned_width;
  if (h <= 0) h = turned_height;

  const SceneParams& scene = model.params;
  // Fits the crop inside the scene; e.g. crop 4000x3000 in 1280x720 gives min(0.32, 0.24) = 0.24,
  // so the crop's height fills the scene.
  const double fit = std::min(double(scene.width) / w, double(scene.height) / h);
  const SurfacePtr surface = WrapPicture(*picture);
  // Decoded pixels per file pixel.
  const double decoded = double(picture->width()) / source.naturalWidth;

  // Read the transforms bottom up for a picture pixel: turned in decoded pixels, scaled to file
  // pixels, shifted so the crop corner is the origin, clipped to w x h, centred, scaled by fit
  // times zoom, then placed at the scene centre plus the pose offset.
  cairo_save(cr);
  // Pose offsets are fractions of the scene; e.g. x 0.02 in a 1280 wide scene moves 25.6 px right.
  cairo_translate(cr, scene.width / 2.0 + pose.x * scene.width,
                  scene.height / 2.0 + pose.y * scene.height);
  cairo_scale(cr, fit * pose.zoom, fit * pose.zoom);
  cairo_translate(cr, -w / 2.0, -h / 2.0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_translate(cr, -x, -y);
  cairo_scale(cr, 1 / decoded, 1 / decoded);
  const int width = picture->width();
  const int height = picture->height();
  // Rotation is about the origin, so a translation first brings the turned picture back to
  // positive coordinates; for 90° the picture's (0,0) lands at (height, 0) and it spans height x
  // width.
  if (turn == 90) {
    cairo_translate(cr, height, 0);
    cairo_rotate(cr, kPi / 2);
  } else if (turn == 180) {
    cairo_translate(cr, width, height);
    cairo_rotate(cr, kPi);
  } else if (turn == 270) {
    cairo_translate(cr, 0, width);
    cairo_rotate(cr, -kPi / 2);
  }
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  // Edge pixels repeat beyond the picture, so bilinear sampling does not fade the border to
  // transparent.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void DrawTitle(cairo_t* cr, const SceneModel& model, ScenePictureSource& pictures) {
  const SceneParams& scene = model.params;
  const ScenePicture title = pictures.TitleImage();
  if (const Picture* picture = title.picture.get(); picture && picture->width() > 0) {
    // Capped at 1, so title pictures only shrink; e.g. 1920x1080 in 1280x720 scales by 0.667,
    // while 640x360 stays at 1, centred.
    const double fit = std::min(
        {1.0, double(scene.width) / picture->width(), double(scene.height) / picture->height()});
    const SurfacePtr surface = WrapPicture(*picture);
    cairo_save(cr);
    cairo_translate(cr, (scene.width - picture->width() * fit) / 2,
                    (scene.height - picture->height() * fit) / 2);
    cairo_scale(cr, fit, fit);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  for (const MVSubtitle& subtitle : model.titleSubtitles) {
    DrawText(cr, subtitle, scene.width, scene.height);
  }
}

// One entry's own picture at `elapsed` ms into it, over black.
void DrawEntry(cairo_t* cr, const SceneModel& model, const SceneEntry& entry, int64_t elapsed,
               ScenePictureSource& pictures) {
  const SceneParams& scene = model.params;
  // Clears the entry's own rectangle, so nothing from another entry shows through it.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, scene.width, scene.height);
  cairo_fill(cr);
  if (entry.index < 0) return DrawTitle(cr, model, pictures);
  const auto index = static_cast<std::size_t>(entry.index);
  const MVPhoto& photo = model.photos[index];
  // A photo with no motion gets the default (fade, no movement).
  const PhotoMotion motion = index < model.motions.size() ? model.motions[index] : PhotoMotion{};
  // Progress runs over the whole entry; e.g. 2500 of 5000 ms gives 0.5, so zoom 1 to 1.1 draws at
  // 1.05.
  const double progress =
      entry.length > 0 ? std::clamp(double(elapsed) / double(entry.length), 0.0, 1.0) : 0.0;
  const PhotoPose pose{Lerp(motion.from.zoom, motion.to.zoom, progress),
                       Lerp(motion.from.x, motion.to.x, progress),
                       Lerp(motion.from.y, motion.to.y, progress)};
  DrawPhoto(cr, model, photo, pictures.Photo(entry.index), pose);
  // Tint is drawn only when its alpha byte is nonzero, after the photo and before the texts, so
  // texts stay untinted.
  if (scene.tint >> 24) {
    SetColour(cr, scene.tint);
    cairo_rectangle(cr, 0, 0, scene.width, scene.height);
    cairo_fill(cr);
  }
  for (const MVSubtitle& subtitle : photo.subtitles) {
    DrawText(cr, subtitle, scene.width, scene.height);
  }
}

// The entry before a photo's entry: the photo before it, or the title.
bool PreviousEntry(const SceneModel& model, const SceneEntry& entry, SceneEntry* previous) {
  // Assumes every photo entry lasts photoDuration; e.g. 5000 ms, entry 3 at 18000 gives entry 2 at
  // 13000.
  if (entry.index > 0) {
    *previous = {entry.index - 1, entry.start - model.params.photoDuration,
                 model.params.photoDuration};
    return true;
  }
  // The first photo follows the title only when the title has a length; otherwise it has no
  // previous entry and no transition.
  if (entry.index == 0 && model.TitleLength() > 0) {
    *previous = {-1, 0, model.TitleLength()};
    return true;
  }
  return false;
}

}  // namespace

// Anchors 1..8 pin corners and edge midpoints; 0 and any other value centre. Halves round toward
// zero, and a text larger than the picture gets negative offsets.
void SceneRenderer::PlaceSubtitle(const MVSubtitle& subtitle, int w, int h, int picture_width,
                                  int picture_height, int* left, int* top) {
  const int pw = picture_width;
  const int ph = picture_height;
  switch (subtitle.anchor) {
    case 1:
      *left = 0;
      *top = 0;
      break;
    case 2:
      *left = pw - w;
      *top = 0;
      break;
    case 3:
      *left = 0;
      *top = ph - h;
      break;
    case 4:
      *left = pw - w;
      *top = ph - h;
      break;
    case 5:
      *left = 0;
      *top = (ph - h) / 2;
      break;
    case 6:
      *left = (pw - w) / 2;
      *top = 0;
      break;
    case 7:
      *left = pw - w;
      *top = (ph - h) / 2;
      break;
    case 8:
      *left = (pw - w) / 2;
      *top = ph - h;
      break;
    // Places at relX/relY fractions; when the text would end left of x = 20 it is moved so its
    // right edge sits at 20. E.g. w 10 and relX 0 give left 10.
    case 9: {
      const double rel_left = double(subtitle.relX) * pw;
      *left = w + rel_left < 20 ? -w + 20 : static_cast<int>(rel_left);
      *top = static_cast<int>(double(subtitle.relY) * ph);
      break;
    }
    default:
      *left = (pw - w) / 2;
      *top = (ph - h) / 2;
      break;
  }
}

std::vector<int> SceneRenderer::PhotosAt(const SceneModel& model, int64_t ms) {
  std::vector<int> indices;
  const SceneEntry entry = model.EntryAt(ms);
  // Title entries show no photo.
  if (entry.index < 0) return indices;
  indices.push_back(entry.index);
  SceneEntry previous;
  // Negative times count as 0.
  const int64_t elapsed = std::max<int64_t>(ms, 0) - entry.start;
  // Only a photo before counts; a title before adds nothing. E.g. transition 1000, entry 1
  // starting at 8000, ms 8500: elapsed 500 gives {1, 0}.
  if (elapsed < model.params.transitionDuration && PreviousEntry(model, entry, &previous) &&
      previous.index >= 0) {
    indices.push_back(previous.index);
  }
  return indices;
}

void SceneRenderer::Draw(cairo_t* cr, int width, int height, const SceneModel& model, int64_t ms,
                         ScenePictureSource& pictures) {
  // Every return below restores this save.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  const SceneParams& scene = model.params;
  // With nothing to draw, or no photos at all (the title included), the target stays black.
  if (width <= 0 || height <= 0 || scene.width <= 0 || scene.height <= 0 || model.photos.empty()) {
    cairo_restore(cr);
    return;
  }
  // Letterboxes; e.g. a 1920x1200 target and 1280x720 scene give scale 1.5, a 1920x1080 scene and
  // a 60 px top offset.
  const double scale = std::min(double(width) / scene.width, double(height) / scene.height);
  cairo_translate(cr, (width - scene.width * scale) / 2, (height - scene.height * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_rectangle(cr, 0, 0, scene.width, scene.height);
  // Keeps slides and zoomed photos off the bars.
  cairo_clip(cr);

  const SceneEntry entry = model.EntryAt(ms);
  const int64_t elapsed = std::max<int64_t>(ms, 0) - entry.start;
  SceneEntry previous;
  const bool in_transition = entry.index >= 0 && elapsed < scene.transitionDuration &&
                             PreviousEntry(model, entry, &previous);
  // The transition is the entering photo's own, fade when it has no motion; a motion of kNone
  // draws without one.
  const Transition kind = in_transition ? model.motions.size() > std::size_t(entry.index)
                                              ? model.motions[std::size_t(entry.index)].transition
                                              : Transition::kFade
                                        : Transition::kNone;
  if (kind == Transition::kNone) {
    DrawEntry(cr, model, entry, elapsed, pictures);
    cairo_restore(cr);
    return;
  }
  // E.g. elapsed 250 of 1000 gives 0.25.
  const double progress = double(elapsed) / scene.transitionDuration;
  // The entry before is frozen at its end, since DrawEntry clamps its progress to 1.
  const int64_t previous_elapsed = previous.length;  // the entry before, at its end
  if (kind == Transition::kSlide) {
    // At 0.25 in a 1280 scene, the old entry sits at -320 and the new one at 960.
    const double shift = progress * scene.width;
    cairo_save(cr);
    cairo_translate(cr, -shift, 0);
    DrawEntry(cr, model, previous, previous_elapsed, pictures);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, scene.width - shift, 0);
    DrawEntry(cr, model, entry, elapsed, pictures);
    cairo_restore(cr);
  } else {
    // The old entry is painted fully, the new one into a group that is composited at alpha
    // `progress`.
    DrawEntry(cr, model, previous, previous_elapsed, pictures);
    cairo_push_group(cr);
    if (kind == Transition::kZoom) {
      // Grows from 0.5 to 1 about the centre; at 0.5 progress zoom is 0.75, offset (160, 90) in
      // 1280x720. Outside the shrunken rectangle the old entry stays unblended.
      const double zoom = 0.5 + 0.5 * progress;
      cairo_translate(cr, scene.width * (1 - zoom) / 2, scene.height * (1 - zoom) / 2);
      cairo_scale(cr, zoom, zoom);
    }
    DrawEntry(cr, model, entry, elapsed, pictures);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, progress);
  }
  cairo_restore(cr);
}

}  // namespace trimora
