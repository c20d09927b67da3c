// A window's offscreen image in memory the X server maps from a file
// descriptor (MIT-SHM 1.2). The server reads it without a copy, and because it
// maps a file it takes the pages many at a time: the first frame of a new
// window costs the server a fraction of what a System V segment costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct _cairo cairo_t;
typedef struct _GtkWidget GtkWidget;
typedef struct xcb_connection_t xcb_connection_t;

namespace Orvo {
class Image;
}

namespace DuiLib {

class SharedSurface {
 public:
  // A `width` x `height` image shared with the X server of `window` (a
  // realized GtkWindow), or null where the display cannot take one.
  static std::unique_ptr<SharedSurface> Create(GtkWidget* window, int width, int height);
  ~SharedSurface();
  SharedSurface(const SharedSurface&) = delete;
  SharedSurface& operator=(const SharedSurface&) = delete;

  // The image to paint into; valid while it is referenced, even past this.
  const std::shared_ptr<Orvo::Image>& image() const { return image_; }

  // Copies the part of the image under `cr`'s clip to `cr`'s X drawable.
  // False when `cr` draws elsewhere (the caller paints the image itself).
  bool CopyTo(cairo_t* cr);
  // Waits until the server has read the last copy: the image may change then.
  void WaitUntilRead();

 private:
  SharedSurface(xcb_connection_t* connection, uint32_t segment, std::shared_ptr<Orvo::Image> image);

  xcb_connection_t* connection_;
  uint32_t segment_;
  std::shared_ptr<Orvo::Image> image_;
  bool copy_pending_ = false;
};

}  // namespace DuiLib
