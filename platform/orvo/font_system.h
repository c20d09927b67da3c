// The text machinery shared by painting and measuring: one pango context per
// thread on a cairo font map, so text is measured the same way with or
// without a display. Chinese face names used by skins are mapped to installed
// fonts by a fontconfig alias file (see LoadAliasFile).
#pragma once

#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace Orvo {

struct Font;

class FontSystem {
 public:
  // The calling thread's instance (pango objects are not shared by threads).
  static FontSystem& Get();

  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;
  ~FontSystem();

  PangoContext* context();
  // A new description for `font`; the caller frees it.
  PangoFontDescription* Describe(const Font& font) const;

  // Adds a fontconfig file (aliases, substitutions) to the process's font
  // configuration; every thread's font map is rebuilt on its next use.
  // False when the file cannot be read or parsed.
  static bool LoadAliasFile(const std::string& path);
  // Loads the alias file shipped with the program
  // (<program folder>/../data/zl-fonts.conf), once per process; Get() does
  // too. Code that draws text without this class (scenes) calls it first.
  static void LoadShippedAliases();
  // Counts configuration changes; text caches compare it to drop stale entries.
  static unsigned Generation();

  // The family used when a font names none.
  static const char* DefaultFamily();

 private:
  FontSystem();
  void Rebuild();

  PangoContext* context_ = nullptr;
  unsigned generation_ = 0;
};

}  // namespace Orvo
