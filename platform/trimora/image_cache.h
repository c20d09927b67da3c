// Decoded pictures, shared between the threads that ask for them.
//
// A picture is decoded once per (file, size) and handed out as a shared,
// immutable Picture; the cache keeps it for later callers within a memory
// budget. A picture that does not fit the budget is shared with later callers
// only while some caller holds it, and freed when the last one lets go: what
// the cache itself keeps never exceeds the budget. A file that changed on
// disk since it was decoded is decoded again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/trimora/edit_engine.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace trimora {

// 32-bit rows of premultiplied ARGB in native byte order (one uint32_t per
// pixel, 0xAARRGGBB), the layout of cairo's CAIRO_FORMAT_ARGB32; rows are
// stride() bytes apart with no padding (stride == width * 4).
class Picture {
 public:
  // `pixels` holds width * height values. `natural_width` and
  // `natural_height`: the size of the picture this one was scaled down from
  // (not positive: this picture's own size).
  Picture(int width, int height, std::vector<uint32_t> pixels, int natural_width = 0,
          int natural_height = 0);
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // The upright size of the file's picture, before any scaling.
  int natural_width() const { return natural_width_; }
  int natural_height() const { return natural_height_; }
  int stride() const { return width_ * 4; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
  const uint32_t* pixels() const { return pixels_.data(); }
  std::size_t byte_size() const { return pixels_.size() * sizeof(uint32_t); }
  // The pixel at column x, row y (both inside the picture).
  uint32_t PixelAt(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  const int width_;
  const int height_;
  const int natural_width_;
  const int natural_height_;
  const std::vector<uint32_t> pixels_;
};

using PicturePtr = std::shared_ptr<const Picture>;

// The pixels of an 8-bit RGB or RGBA pixbuf, premultiplied; null for any
// other format. The natural size as for Picture.
PicturePtr PictureFromPixbuf(const GdkPixbuf* pixbuf, int natural_width = 0,
                             int natural_height = 0);

class ImageCache : public Service {
 public:
  static constexpr char kServiceName[] = "ImageCache";
  // Width and height for the picture's own size.
  static constexpr int kNaturalSize = -1;
  // Pictures with more pixels than this are refused (their buffers alone
  // would take gigabytes).
  static constexpr int64_t kMaxPixels = int64_t{1} << 27;

  explicit ImageCache(std::size_t budget_bytes);
  ~ImageCache() override;

  // The picture in the file at `utf8_path` (PNG, JPEG, BMP, GIF, TIFF...),
  // turned upright by its EXIF orientation. With a positive width and height
  // it is scaled down, aspect kept, to fit that box (never enlarged); with
  // either one not positive (kNaturalSize) it keeps its size. Null when the
  // file does not decode. Safe from any thread; callers asking for the same
  // picture at once wait for one decode and share its result.
  PicturePtr GetImage(const std::string& utf8_path, int width, int height);

  // Decodes without the cache, by the rules of GetImage.
  static PicturePtr Decode(const std::string& utf8_path, int width, int height);

  // True when the file's header names a picture GetImage decodes, of a size
  // it accepts. Reads the header only; safe from any thread.
  static bool Probe(const std::string& utf8_path);

  // Bytes of the pictures the cache keeps now (not those it only shares
  // while callers hold them).
  std::size_t cached_bytes() const;
  std::size_t budget_bytes() const { return budget_bytes_; }

 private:
  struct State;

  const std::size_t budget_bytes_;
  const std::unique_ptr<State> state_;
};

}  // namespace trimora
