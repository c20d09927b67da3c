// Preview composition: every frame of a 30-photo project (3000 x 2000 JPEG
// photos, 5 s each with 1 s fade, slide and zoom transitions, slow zooms and
// pans, a tint and a subtitle on every photo) drawn at 1280 x 720 on one
// thread, the way the player thread draws them: the scene drawing of the
// engine with at most 3 decoded photos, the next one decoded ahead after each
// frame. The first frame is drawn once uncounted (the paused preview shows it
// before playing). Prints the mean, p99 and worst time per frame, then last
// "ratio: X" = worst / 40 ms (one frame at 25 fps; lower is better, the target
// is 1.0: no frame waits for a decode). Exits 1 when a frame does not show its
// photo.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "bench/support/test_photos.h"
#include "platform/trimora/scene_pictures.h"
#include "platform/trimora/scene_renderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 30;
constexpr int kPhotoWidth = 3000;
constexpr int kPhotoHeight = 2000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 25;

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("mv_preview-" + std::to_string(getpid()));
  fs::create_directories(dir);
  trimora::SceneModel model;
  model.params.width = kWidth;
  model.params.height = kHeight;
  model.params.fps = kFps;
  model.params.photoDuration = 5000;
  model.params.transitionDuration = 1000;
  model.params.tint = 0x18FF9933;
  const trimora::Transition kinds[] = {trimora::Transition::kFade, trimora::Transition::kSlide,
                                       trimora::Transition::kZoom};
  for (int i = 0; i < kPhotos; ++i) {
    const fs::path path = dir / ("photo" + std::to_string(i) + ".jpg");
    if (!zl::bench::WriteTestPhoto(path, kPhotoWidth, kPhotoHeight, i)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    trimora::MVPhoto photo;
    photo.path = path.string();
    trimora::MVSubtitle subtitle;
    subtitle.text = "第 " + std::to_string(i + 1) + " 张 photo";
    subtitle.fontSize = 64;
    subtitle.anchor = 8;
    photo.subtitles.push_back(subtitle);
    model.photos.push_back(photo);
    model.motions.push_back({kinds[i % 3], {1.0f, 0, 0}, {1.1f, 0.03f, -0.02f}});
  }

  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  trimora::ScenePictures pictures(3, kWidth, kHeight);
  pictures.SetModel(&model);
  const int64_t duration = model.Duration();
  const int64_t frames = duration * kFps / 1000;
  {
    cairo_t* cr = cairo_create(frame);
    trimora::SceneRenderer::Draw(cr, kWidth, kHeight, model, 0, pictures);
    cairo_destroy(cr);
    pictures.Prefetch(model, 0);
  }
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  bool ok = true;
  for (int64_t n = 0; n < frames; ++n) {
    const int64_t ms = n * 1000 / kFps;
    const Clock::time_point start = Clock::now();
    cairo_t* cr = cairo_create(frame);
    trimora::SceneRenderer::Draw(cr, kWidth, kHeight, model, ms, pictures);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
    pictures.Prefetch(model, ms);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // Outside a transition the centre shows the photo, never black.
    const auto* centre =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame) +
                                          (kHeight / 2) * cairo_image_surface_get_stride(frame));
    if ((ms % 5000) > 1000 && (centre[kWidth / 2] & 0x00FFFFFF) == 0) ok = false;
  }
  cairo_surface_destroy(frame);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "a frame showed black where a photo belongs\n");
    return 1;
  }

  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
  const double p99 = sorted[static_cast<std::size_t>(double(sorted.size() - 1) * 0.99)];
  const double worst = sorted.back();
  std::printf("frames: %zu of %dx%d from %d photos of %dx%d (next photo decoded ahead)\n",
              times.size(), kWidth, kHeight, kPhotos, kPhotoWidth, kPhotoHeight);
  std::printf("mean: %.2f ms\np99: %.2f ms\nworst: %.2f ms\n", mean, p99, worst);
  std::printf("ratio: %.3f (worst / 40 ms, one frame at 25 fps; target <= 1.0)\n", worst / 40.0);
  return 0;
}
