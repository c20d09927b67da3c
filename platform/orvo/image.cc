/*
 * Wraps a cairo ARGB32 image surface in a shared Image: Create makes a transparent one, Adopt
 * takes over a surface made elsewhere, and FromPixbuf, Load and FromPixels fill a new surface by
 * converting straight-alpha pixels to cairo's premultiplied form. Each writer into the raw pixel
 * buffer flushes the surface first and marks it dirty afterwards, so cairo's view matches the
 * bytes. pixel() reverses the premultiplication for reading. The Image holds the surface and
 * destroys it in its destructor.
 */
#include "platform/orvo/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "platform/fundo/logging.h"

namespace Orvo {

namespace {

// Packs one pixel as cairo stores it: each colour channel is scaled by a/255, and the +127 rounds
// to nearest. Example: a=128, r=255 gives (255*128+127)/255 = 128, so the red byte is 128; a=0
// gives all zeros.
uint32_t Premultiply(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  auto scale = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (uint32_t{a} << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

}  // namespace

Image::Image(cairo_surface_t* surface, int width, int height)
    : surface_(surface), width_(width), height_(height) {}

// Drops the reference the Image holds on its surface.
Image::~Image() { cairo_surface_destroy(surface_); }

std::shared_ptr<Image> Image::Create(int width, int height) {
  // A size that is not positive gives null without allocating.
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo hands back an error surface rather than null when it cannot allocate, so the status
  // decides, and that surface must still be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(surface, width, height));
}

std::shared_ptr<Image> Image::Adopt(cairo_surface_t* surface) {
  if (!surface) return nullptr;
  // Ownership passes in on every path: a surface that is in error, not an image surface or not
  // ARGB32 is destroyed here, so the caller must not touch it after the call.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(surface, cairo_image_surface_get_width(surface),
                                          cairo_image_surface_get_height(surface)));
}

std::shared_ptr<Image> Image::FromPixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) return nullptr;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // Only 8-bit pixbufs with at least three channels are accepted; the alpha flag decides whether
  // the fourth byte is read or every pixel is opaque.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
  auto image = Create(width, height);
  if (!image) return nullptr;
  // Flush before writing raw bytes so pending cairo work on the surface is finished first.
  cairo_surface_flush(image->surface_);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  const int source_stride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* target = cairo_image_surface_get_data(image->surface_);
  const int target_stride = cairo_image_surface_get_stride(image->surface_);
  for (int y = 0; y < height; ++y) {
    // Rows are addressed by each buffer's own stride, because pixbuf row padding and cairo's
    // stride can differ.
    const guchar* in = source + static_cast<ptrdiff_t>(y) * source_stride;
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * target_stride);
    // Pixbuf bytes are R, G, B and optionally A; stepping by the channel count serves 3- and
    // 4-channel data alike.
    for (int x = 0; x < width; ++x, in += channels)
      out[x] = Premultiply(alpha ? in[3] : 255, in[0], in[1], in[2]);
  }
  // Tells cairo its bytes changed outside its drawing calls, so later use of the surface sees
  // them.
  cairo_surface_mark_dirty(image->surface_);
  return image;
}

std::shared_ptr<Image> Image::Load(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    // Decode failures are only logged at verbose level 3 and give null.
    VLOG(3) << "cannot load image " << path << ": " << (error ? error->message : "unknown");
    if (error) g_error_free(error);
    return nullptr;
  }
  auto image = FromPixbuf(pixbuf);
  // FromPixbuf copies the pixels into the surface, so the loader's pixbuf reference can be dropped
  // here.
  g_object_unref(pixbuf);
  return image;
}

std::shared_ptr<Image> Image::FromPixels(const uint32_t* pixels, int width, int height,
                                         int stride) {
  auto image = Create(width, height);
  // A non-positive size or null pixels give null; the Image that Create made is freed with the
  // shared pointer.
  if (!image || !pixels) return nullptr;
  cairo_surface_flush(image->surface_);
  unsigned char* target = cairo_image_surface_get_data(image->surface_);
  const int target_stride = cairo_image_surface_get_stride(image->surface_);
  for (int y = 0; y < height; ++y) {
    // `stride` counts uint32_t pixels, not bytes as cairo's stride does.
    const uint32_t* in = pixels + static_cast<ptrdiff_t>(y) * stride;
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * target_stride);
    // Each straight-alpha value is split and premultiplied, e.g. 0x80FF0000 becomes 0x80800000.
    for (int x = 0; x < width; ++x)
      out[x] = Premultiply(AlphaOf(in[x]), RedOf(in[x]), GreenOf(in[x]), BlueOf(in[x]));
  }
  cairo_surface_mark_dirty(image->surface_);
  return image;
}

ARGB Image::pixel(int x, int y) const {
  // Coordinates outside the image read as 0, as do fully transparent pixels below.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const uint32_t value =
      reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
  const uint8_t a = AlphaOf(value);
  if (a == 0) return 0;
  // Divides each channel by alpha with rounding, clamped at 255. Example: stored a=128, r=128
  // gives (128*255+64)/128 = 255.
  auto unscale = [a](uint8_t c) {
    return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
  };
  return MakeARGB(a, unscale(RedOf(value)), unscale(GreenOf(value)), unscale(BlueOf(value)));
}

bool Image::writePng(const std::string& path) const {
  // Flush so drawing not yet written to the bytes is included in the file; any cairo error status
  // gives false.
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> Image::copy() const {
  auto result = Create(width_, height_);
  if (!result) return nullptr;
  cairo_t* cr = cairo_create(result->surface_);
  // The SOURCE operator replaces destination pixels instead of blending, so the copy matches the
  // original exactly, alpha included.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return result;
}

}  // namespace Orvo
