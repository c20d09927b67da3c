// A picture in memory: 32-bit ARGB pixels (premultiplied, as cairo keeps them)
// that can be drawn, drawn into, read back and written as PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/orvo/color.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;

namespace Orvo {

class Image {
 public:
  // A transparent image; null for a size that is not positive.
  static std::shared_ptr<Image> Create(int width, int height);
  // Decodes a file with gdk-pixbuf (PNG, JPEG, BMP, GIF, TIFF); null when it
  // cannot be read.
  static std::shared_ptr<Image> Load(const std::string& path);
  static std::shared_ptr<Image> FromPixbuf(GdkPixbuf* pixbuf);
  // Rows of straight-alpha ARGB values, `stride` pixels apart.
  static std::shared_ptr<Image> FromPixels(const uint32_t* pixels, int width, int height,
                                           int stride);
  // Takes over an ARGB32 image surface made elsewhere (one the display server
  // reads without a copy, say); null, with the surface released, otherwise.
  static std::shared_ptr<Image> Adopt(cairo_surface_t* surface);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }

  // The straight-alpha colour of one pixel; 0 outside the image.
  ARGB pixel(int x, int y) const;
  // Writes the image as a PNG file.
  bool writePng(const std::string& path) const;
  std::shared_ptr<Image> copy() const;

 private:
  Image(cairo_surface_t* surface, int width, int height);

  cairo_surface_t* surface_;
  int width_;
  int height_;
};

}  // namespace Orvo
