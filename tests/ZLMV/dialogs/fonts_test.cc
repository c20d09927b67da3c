// Every face the subtitle editor offers resolves, through the shipped alias
// file, to an installed Chinese font, for the editor's text and for the
// video's (both go through fontconfig): a font of the face's own style where
// a free one exists, else a Noto CJK stand-in. The shipped titles name faces
// of that list.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ZLMV/PageSubtitleEditor.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"
#include "platform/trimora/scene_script.h"
#include "tests/support/test_environment.h"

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

TEST(SubtitleFonts, EveryOfferedFaceDrawsWithAChineseFontOfItsStyleWhereOneIsFree) {
  ASSERT_TRUE(Orvo::FontSystem::LoadAliasFile(std::string(ZL_SOURCE_DIR) + "/data/zl-fonts.conf"));
  const std::map<std::wstring, std::string> families = {
      {L"宋体", "Noto Serif CJK SC"},    {L"微软雅黑", "Noto Sans CJK SC"},
      {L"楷体", "AR PL UKai CN"},        {L"黑体", "Noto Sans CJK SC"},
      {L"仿宋", "Noto Serif CJK SC"},    {L"隶书", "Noto Serif CJK SC"},
      {L"华文新魏", "Noto Serif CJK SC"}};
  ASSERT_EQ(PageSubtitleEditor::FontFaces().size(), families.size());
  for (const std::wstring& face : PageSubtitleEditor::FontFaces()) {
    const std::string name = base::WideToUTF8(face);
    SCOPED_TRACE(name);
    ASSERT_TRUE(families.count(face));
    EXPECT_EQ(MatchedFamily(name), families.at(face));
  }
}

// The editor shows a face it does not list as its first and stores that at
// "保存": a shipped title must name one it lists, or saving it untouched
// would change its face.
TEST(SubtitleFonts, EveryShippedTitleNamesAFaceTheEditorOffers) {
  const std::vector<std::wstring>& offered = PageSubtitleEditor::FontFaces();
  int titles = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(zl::test::StageDir() / "data" / "template")) {
    SCOPED_TRACE(entry.path().filename().string());
    trimora::SceneScript script;
    std::string error;
    ASSERT_TRUE(script.Load((entry.path() / "template.lua").string(), &error)) << error;
    for (const trimora::MVSubtitle& subtitle : script.params().titleSubtitles) {
      ++titles;
      EXPECT_NE(std::find(offered.begin(), offered.end(), subtitle.fontName), offered.end())
          << base::WideToUTF8(subtitle.fontName) << " is not in the editor's list";
    }
  }
  EXPECT_EQ(titles, 3);
}

}  // namespace
