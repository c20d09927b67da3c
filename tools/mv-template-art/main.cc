// Draws the pictures of a theme template at build time:
//
//   mv-template-art OUT.png WIDTH HEIGHT TEXT TOP_ARGB BOTTOM_ARGB [frame [PLACE]]
//
// A vertical gradient from TOP to BOTTOM (hex ARGB), TEXT in white with a
// soft shadow, and with "frame" a thin border inset from the edges. PLACE is
// where the template draws its title text over the picture, left free:
// "centre" puts TEXT, smaller, in the top part; "bottom" ends the frame above
// the bottom band. Without it TEXT is centred. Exits 1 on bad arguments or
// when the file cannot be written.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

void AddStop(cairo_pattern_t* pattern, double offset, uint32_t argb) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, ((argb >> 16) & 0xFF) / 255.0,
                                    ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                                    (argb >> 24) / 255.0);
}

bool ParseArgb(const char* text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (!end || *end || value > 0xFFFFFFFFul) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s OUT.png WIDTH HEIGHT TEXT TOP BOTTOM [frame]\n", argv[0]);
    return 1;
  }
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  uint32_t top = 0;
  uint32_t bottom = 0;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || !ParseArgb(argv[5], &top) ||
      !ParseArgb(argv[6], &bottom)) {
    std::fprintf(stderr, "bad size or colour\n");
    return 1;
  }
  const bool frame = argc > 7 && std::string(argv[7]) == "frame";
  const std::string place = argc > 8 ? argv[8] : "";
  if (!place.empty() && place != "centre" && place != "bottom") {
    std::fprintf(stderr, "bad place %s\n", place.c_str());
    return 1;
  }
  // The band a bottom title text takes: its line at the largest size a
  // template gives it, with room to spare.
  const double bottomBand = place == "bottom" ? height / 4.0 : 0;

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
  AddStop(gradient, 0, top);
  AddStop(gradient, 1, bottom);
  cairo_set_source(cr.get(), gradient);
  cairo_paint(cr.get());
  cairo_pattern_destroy(gradient);

  if (frame) {
    const double inset = height / 20.0;
    cairo_set_source_rgba(cr.get(), 1, 1, 1, 0.8);
    cairo_set_line_width(cr.get(), height / 120.0 + 1);
    cairo_rectangle(cr.get(), inset, inset, width - 2 * inset, height - 2 * inset - bottomBand);
    cairo_stroke(cr.get());
  }

  std::unique_ptr<PangoLayout, ObjectUnref> layout(pango_cairo_create_layout(cr.get()));
  std::unique_ptr<PangoFontDescription, FontFree> font(
      pango_font_description_from_string("Noto Sans CJK SC Bold"));
  const bool textOnTop = place == "centre";
  pango_font_description_set_absolute_size(font.get(),
                                           height / (textOnTop ? 6.0 : 4.0) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), argv[4], -1);
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
  const double x = (width - text_width) / 2.0;
  const double y = textOnTop ? height / 12.0 : (height - bottomBand - text_height) / 2.0;
  const double shadow = height / 100.0 + 1;
  cairo_set_source_rgba(cr.get(), 0, 0, 0, 0.35);
  cairo_move_to(cr.get(), x + shadow, y + shadow);
  pango_cairo_show_layout(cr.get(), layout.get());
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_move_to(cr.get(), x, y);
  pango_cairo_show_layout(cr.get(), layout.get());

  if (cairo_surface_write_to_png(surface.get(), argv[1]) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
