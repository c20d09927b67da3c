/*
 * Draws the frames of a scene on several threads and hands them out strictly in index order as
 * yuv420p frames. Each worker claims the next index under mutex_, but only while that index is
 * less than window_ frames ahead of next_out_. The worker draws with its own ScenePictures, cairo
 * surface and converter, then stores the finished frame, or null, in done_ by index. Next waits
 * for the frame at next_out_, removes it and wakes the workers. The destructor sets quit_ and
 * joins every worker, so no frame is drawn after it returns.
 */
#include "platform/trimora/internal/frame_composer.h"

#include <cairo.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/trimora/scene_pictures.h"
#include "platform/trimora/scene_renderer.h"

namespace trimora::internal {

namespace {

constexpr std::size_t kDecodedPhotos = 3;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

ScalerPtr MakeConverter(int width, int height) {
  // On little-endian hosts, cairo's ARGB32 surface is laid out as BGRA bytes in memory, which is
  // why BGRA is the source format.
  ScalerPtr sws(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (sws) {
    // The source is full-range BT.709 (srcRange 1) and the destination limited-range BT.709
    // (dstRange 0); brightness 0 and contrast and saturation of 1<<16 leave the picture otherwise
    // unchanged.
    sws_setColorspaceDetails(sws.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
  }
  return sws;
}

}  // namespace

FrameComposer::FrameComposer(SceneModelPtr model, int width, int height, AVRational fps,
                             int64_t frames, int threads)
    : model_(std::move(model)),
      width_(width),
      height_(height),
      fps_(fps),
      frames_(frames),
      window_(int64_t(threads) * 2) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

FrameComposer::~FrameComposer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int64_t FrameComposer::FrameTime(int64_t index) const {
  // index × 1000 × den / num, rounded; for example, at 30000/1001 fps frame 30 falls at 30 × 1000
  // × 1001 / 30000 = 1001 ms.
  return av_rescale(index, int64_t(1000) * fps_.den, fps_.num);
}

FramePtr FrameComposer::Next() {
  std::unique_lock lock(mutex_);
  if (next_out_ >= frames_) return nullptr;
  // A worker stores null when a frame fails, so this wait still ends and the caller receives null.
  changed_.wait(lock, [this] { return done_.count(next_out_) > 0; });
  FramePtr frame = std::move(done_[next_out_]);
  done_.erase(next_out_);
  ++next_out_;
  lock.unlock();
  // next_out_ has moved, which opens the window for a waiting worker.
  changed_.notify_all();
  return frame;
}

void FrameComposer::Work() {
  ScenePictures pictures(kDecodedPhotos, width_, height_);
  pictures.SetModel(model_.get());
  const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_));
  const auto converter = MakeConverter(width_, height_);
  for (;;) {
    int64_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] {
        // A worker sleeps while it is window_ frames ahead and wakes on quit_, on the end of the
        // frames, or when Next takes a frame.
        return quit_ || next_draw_ >= frames_ || next_draw_ - next_out_ < window_;
      });
      if (quit_ || next_draw_ >= frames_) return;
      index = next_draw_++;
    }
    FramePtr frame(av_frame_alloc());
    {
      // The cairo context is destroyed before the flush, so every drawing operation reaches the
      // surface before its pixels are read.
      const std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
      SceneRenderer::Draw(cr.get(), width_, height_, *model_, FrameTime(index), pictures);
    }
    cairo_surface_flush(surface.get());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    // The pts is the frame index, which suits an encoder whose time_base is 1/fps.
    frame->pts = index;
    if (converter && av_frame_get_buffer(frame.get(), 0) >= 0) {
      const uint8_t* source[1] = {cairo_image_surface_get_data(surface.get())};
      const int stride[1] = {cairo_image_surface_get_stride(surface.get())};
      sws_scale(converter.get(), source, stride, 0, height_, frame->data, frame->linesize);
    } else {
      frame.reset();  // Next() then ends early and the caller fails
    }
    {
      std::lock_guard lock(mutex_);
      done_[index] = std::move(frame);
    }
    changed_.notify_all();
  }
}

}  // namespace trimora::internal
