// Thumbnails of videos: one frame near the start, scaled into 32-bit rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;

namespace trimora {

// A decoded picture in planes, like the engine's video frames. A thumbnail
// has one plane of 32-bit rows, 0xAARRGGBB in native byte order (opaque).
class Frame {
 public:
  static constexpr int kMaxPlanes = 4;

  // Takes `frame` over.
  explicit Frame(AVFrame* frame);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Null and 0 for a plane the frame does not have.
  const uint8_t* data(int plane) const;
  int linesize(int plane) const;
  int width() const;
  int height() const;

 private:
  AVFrame* const frame_;
};

class FrameGrabber {
 public:
  // Neither side of a thumbnail may exceed this.
  static constexpr int kMaxSide = 8192;

  FrameGrabber() = default;
  FrameGrabber(const FrameGrabber&) = delete;
  FrameGrabber& operator=(const FrameGrabber&) = delete;

  // A frame of the first video stream of the file (attached cover pictures
  // do not count), taken a little after the start: a tenth of the duration,
  // at most one second in. It is scaled to width x height; with either one
  // not positive the frame keeps its own size. Null when the file has no
  // video that decodes. Safe from any thread.
  std::unique_ptr<Frame> GrabThumbnail(const std::string& utf8_path, int width, int height) const;
};

}  // namespace trimora
