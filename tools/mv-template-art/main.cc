// Draws the pictures of a theme template at build time:
//
//   mv-template-art OUT.png WIDTH HEIGHT TEXT TOP_ARGB BOTTOM_ARGB [frame] [clear=FROM:TO]
//
// A vertical gradient from TOP to BOTTOM (hex ARGB), TEXT centred in white
// with a soft shadow, and with "frame" a thin border inset from the edges.
// With "clear=FROM:TO" (fractions of the height) that band stays plain
// gradient, for the title text the scene draws there: TEXT is centred in the
// larger part outside it, and the frame keeps out of it (its edge moves in
// where the band meets the picture's edge; elsewhere it is left open).
// Exits 1 on bad arguments or when the file cannot be written.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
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

// A band of rows that nothing is drawn on, in pixels.
struct ClearBand {
  double top = 0;
  double bottom = 0;
  bool empty() const { return bottom <= top; }
};

bool ParseClearBand(const std::string& text, int height, ClearBand* out) {
  double from = 0;
  double to = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "clear=%lf:%lf%c", &from, &to, &tail) != 2 || !(from >= 0) ||
      !(to <= 1) || !(from < to))
    return false;
  *out = {from * height, to * height};
  return true;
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
    std::fprintf(stderr, "usage: %s OUT.png WIDTH HEIGHT TEXT TOP BOTTOM [frame] [clear=FROM:TO]\n",
                 argv[0]);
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
  bool frame = false;
  ClearBand clear;
  for (int i = 7; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "frame") {
      frame = true;
    } else if (!ParseClearBand(option, height, &clear)) {
      std::fprintf(stderr, "bad option %s\n", argv[i]);
      return 1;
    }
  }

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
  AddStop(gradient, 0, top);
  AddStop(gradient, 1, bottom);
  cairo_set_source(cr.get(), gradient);
  cairo_paint(cr.get());
  cairo_pattern_destroy(gradient);

  const double inset = height / 20.0;
  // The part TEXT and the frame take: the whole picture, or the larger side
  // of the clear band.
  double area_top = 0;
  double area_bottom = height;
  if (!clear.empty()) {
    if (clear.top >= height - clear.bottom) {
      area_bottom = clear.top;
    } else {
      area_top = clear.bottom;
    }
  }
  if (frame) {
    const double gap = inset / 2;
    // The frame's edge moves in where the band reaches the picture's edge.
    const double frame_top = clear.empty() || clear.top > inset ? inset : clear.bottom + gap;
    const double frame_bottom =
        clear.empty() || clear.bottom < height - inset ? height - inset : clear.top - gap;
    cairo_save(cr.get());
    if (!clear.empty()) {  // the band is left open
      cairo_rectangle(cr.get(), 0, 0, width, height);
      cairo_rectangle(cr.get(), 0, clear.top, width, clear.bottom - clear.top);
      cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr.get());
    }
    cairo_set_source_rgba(cr.get(), 1, 1, 1, 0.8);
    cairo_set_line_width(cr.get(), height / 120.0 + 1);
    cairo_rectangle(cr.get(), inset, frame_top, width - 2 * inset, frame_bottom - frame_top);
    cairo_stroke(cr.get());
    cairo_restore(cr.get());
  }

  std::unique_ptr<PangoLayout, ObjectUnref> layout(pango_cairo_create_layout(cr.get()));
  std::unique_ptr<PangoFontDescription, FontFree> font(
      pango_font_description_from_string("Noto Sans CJK SC Bold"));
  const double area = area_bottom - area_top;
  pango_font_description_set_absolute_size(font.get(),
                                           std::min(height / 4.0, area * 0.4) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), argv[4], -1);
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
  const double x = (width - text_width) / 2.0;
  const double y = area_top + (area - text_height) / 2.0;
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
