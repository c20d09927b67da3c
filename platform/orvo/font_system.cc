/*
 * Gives each thread its own pango context, built on a new cairo font map with fixed antialias and
 * hinting options. A process-wide generation counter is bumped whenever a fontconfig file loads.
 * Each context() call compares it with the generation the thread last built at, so every thread
 * rebuilds after a configuration change. The shipped alias file is loaded once per process, before
 * the first thread instance is made.
 */
#include "platform/orvo/font_system.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/font.h"

namespace Orvo {

namespace {

// Starts above the instances' initial generation of zero; a null context also forces the first
// build.
std::atomic<unsigned> g_generation{1};
std::once_flag g_default_aliases;

// The alias file shipped with the program: <program folder>/../data/zl-fonts.conf.
void LoadAliasesBesideProgram() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  // readlink does not terminate the buffer, so the path is built from the returned length.
  if (length <= 0) return;
  std::string path(buffer, static_cast<size_t>(length));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return;
  path = path.substr(0, slash) + "/../data/zl-fonts.conf";
  if (access(path.c_str(), R_OK) == 0) FontSystem::LoadAliasFile(path);
}

}  // namespace

void FontSystem::LoadShippedAliases() {
  // Runs once per process, even when the file is missing or fails to load.
  std::call_once(g_default_aliases, LoadAliasesBesideProgram);
}

FontSystem& FontSystem::Get() {
  LoadShippedAliases();
  thread_local FontSystem instance;
  return instance;
}

FontSystem::FontSystem() = default;

FontSystem::~FontSystem() {
  if (context_) g_object_unref(context_);
}

void FontSystem::Rebuild() {
  if (context_) g_object_unref(context_);
  // A new map on each rebuild rather than pango's shared default one.
  PangoFontMap* map = pango_cairo_font_map_new();
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
  context_ = pango_font_map_create_context(map);
  g_object_unref(map);  // the context keeps it
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  generation_ = g_generation.load();
}

PangoContext* FontSystem::context() {
  if (!context_ || generation_ != g_generation.load()) Rebuild();
  return context_;
}

PangoFontDescription* FontSystem::Describe(const Font& font) const {
  PangoFontDescription* description = pango_font_description_new();
  const std::string family =
      font.family.empty() ? std::string(DefaultFamily()) : base::WideToUTF8(font.family);
  pango_font_description_set_family(description, family.c_str());
  // A non-positive size falls back to 12 px; the absolute size is given in pango units, hence
  // PANGO_SCALE.
  pango_font_description_set_absolute_size(description,
                                           (font.size > 0 ? font.size : 12) * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description,
                                   font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Underline and strikeout are not part of a pango font description and are not set here.
  return description;
}

bool FontSystem::LoadAliasFile(const std::string& path) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config ||
      !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue)) {
    LOG(ERROR) << "cannot load font configuration " << path;
    return false;
  }
  // The generation is bumped only after a successful load.
  FcConfigBuildFonts(config);
  g_generation.fetch_add(1);
  return true;
}

unsigned FontSystem::Generation() { return g_generation.load(); }

const char* FontSystem::DefaultFamily() { return "Noto Sans CJK SC"; }

}  // namespace Orvo
