// Every face the subtitle editor offers resolves, through the shipped alias
// file, to an installed Chinese font, for the editor's text and for the
// video's (both go through fontconfig): a font of the face's own style where
// a free one exists, else a Noto CJK stand-in. The shipped titles name faces
// of that list, and the group's skins agree on what each font id means.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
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

// The windows of a skin group share one font table, in which the skin loaded
// last sets each id it declares for all of them: every file of a group that
// declares an id must declare the same font, and all name one default, or a
// page's text changes face when another window of the group opens.
TEST(SkinFonts, EveryFontIdOfAGroupIsOneFontInEveryFile) {
  struct Declared {
    std::string font;
    std::string file;
  };
  for (const char* group : {"ZLMain", "ZLUpload", "ZLMV"}) {
    SCOPED_TRACE(group);
    std::map<std::string, Declared> fonts;
    std::set<std::string> defaults;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(ZL_SOURCE_DIR) + "/skin/" + group)) {
      if (entry.path().extension() != ".xml") continue;
      const std::string file = entry.path().filename().string();
      pugi::xml_document skin;
      ASSERT_TRUE(skin.load_file(entry.path().c_str())) << file;
      for (const pugi::xpath_node& node : skin.select_nodes("//Font")) {
        const pugi::xml_node font = node.node();
        const std::string id = font.attribute("id").value();
        std::string described;
        for (const char* attribute : {"name", "size", "bold", "italic", "underline", "default"})
          described += std::string(attribute) + "=" + font.attribute(attribute).value() + " ";
        if (font.attribute("default").as_bool()) defaults.insert(id);
        const Declared& known = fonts.try_emplace(id, Declared{described, file}).first->second;
        EXPECT_EQ(described, known.font)
            << "font " << id << " of " << file << " differs from " << known.file;
      }
    }
    EXPECT_FALSE(fonts.empty());
    EXPECT_EQ(defaults.size(), 1u);
  }
}

}  // namespace
