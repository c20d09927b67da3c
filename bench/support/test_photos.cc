/*
 * Fills an RGB gdk-pixbuf pixel by pixel and saves it as a JPEG of quality 90; answers false when
 * either step fails.
 */
#include "bench/support/test_photos.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

namespace zl::bench {

bool WriteTestPhoto(const std::filesystem::path& path, int width, int height, int index) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Rows are addressed by the pixbuf's row stride, which may be longer than 3 * width.
    guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Red rises with x and green with y, shifted by index * 37 and index * 71 so each photo has
      // its own colours; blue from (x ^ y) >> 4 adds the fine detail.
      row[3 * x] = static_cast<guchar>((x * 255 / width + index * 37) & 0xFF);
      row[3 * x + 1] = static_cast<guchar>((y * 255 / height + index * 71) & 0xFF);
      row[3 * x + 2] = static_cast<guchar>(((x ^ y) >> 4) & 0xFF);
    }
  }
  const gboolean saved =
      gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
  g_object_unref(pixbuf);
  return saved;
}

}  // namespace zl::bench
