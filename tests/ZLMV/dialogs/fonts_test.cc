// Every face the subtitle editor offers resolves, through the shipped alias
// file, to an installed Chinese font, for the editor's text and for the
// video's (both go through fontconfig).
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "ZLMV/PageSubtitleEditor.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"

namespace {

// The family fontconfig picks for a requested one.
std::string MatchedFamily(const std::string& requested) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(requested.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* value = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
    family = reinterpret_cast<const char*>(value);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

TEST(SubtitleFonts, EveryOfferedFaceDrawsWithAChineseFont) {
  ASSERT_TRUE(Orvo::FontSystem::LoadAliasFile(std::string(ZL_SOURCE_DIR) + "/data/zl-fonts.conf"));
  ASSERT_EQ(PageSubtitleEditor::FontFaces().size(), 7u);
  for (const std::wstring& face : PageSubtitleEditor::FontFaces()) {
    const std::string name = base::WideToUTF8(face);
    SCOPED_TRACE(name);
    EXPECT_EQ(MatchedFamily(name).rfind("Noto S", 0), 0u) << MatchedFamily(name);
    EXPECT_NE(MatchedFamily(name).find("CJK SC"), std::string::npos) << MatchedFamily(name);
  }
}

}  // namespace
