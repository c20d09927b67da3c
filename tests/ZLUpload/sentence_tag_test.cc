#include "ZLUpload/Model/SentenceTag.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace {

std::wstring StagedDictionaries() {
  return base::UTF8ToWide((zl::test::StageDir() / "data/dict").string());
}

}  // namespace

TEST(SentenceTagTest, SuggestsHighestWeightedKeywordsFirst) {
  SentenceTagJieba suggester(StagedDictionaries());
  ASSERT_TRUE(suggester.Init());
  // Asked at once: the suggestion waits for the dictionaries.
  const struct {
    const wchar_t* title;
    const wchar_t* tags;
  } cases[] = {
      {L"我是拖拉机学院手扶拖拉机专业的", L"手扶拖拉机 拖拉机 学院 专业 "},
      {L"周末去北京故宫博物院看展览", L"北京故宫博物院 展览 周末 "},
      {L"如何用手机拍摄漂亮的风景照片", L"拍摄 风景 照片 漂亮 手机 "},
      // A keyword longer than ten characters keeps its first ten.
      {L"supercalifragilisticexpialidocious电影预告片", L"预告片 supercalif 电影 "},
      {L"的了是在", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(suggester.Suggest(c.title), c.tags) << c.title;
  EXPECT_FALSE(suggester.failed());
}

TEST(SentenceTagTest, AtMostTenKeywords) {
  SentenceTagJieba suggester(StagedDictionaries());
  ASSERT_TRUE(suggester.Init());
  const std::wstring tags = suggester.Suggest(
      L"小米手机发布会现场直播 雷军演讲 新品发布 旗舰手机 智能家居 电视 手环 路由器 耳机 平板电脑 "
      L"笔记本");
  EXPECT_EQ(std::count(tags.begin(), tags.end(), L' '), 10);
  EXPECT_EQ(tags.back(), L' ');
  EXPECT_EQ(tags.find(L"笔记本"), std::wstring::npos);  // an eleventh word, weighed lower
}

TEST(SentenceTagTest, MissingDictionaryTurnsSuggestionOff) {
  zl::test::TempDir folder;
  for (const char* name : {"jieba.dict.utf8", "hmm_model.utf8", "user.dict.utf8", "idf.utf8"})
    fs::create_symlink(zl::test::StageDir() / "data/dict" / name, folder.path() / name);
  zl::test::WriteTextFile(folder.path() / "stop_words.utf8", "");  // empty: unusable

  SentenceTagJieba suggester(base::UTF8ToWide(folder.path().string()));
  EXPECT_TRUE(suggester.Init());
  EXPECT_EQ(suggester.Suggest(L"周末去北京故宫博物院看展览"), L"");
  EXPECT_TRUE(suggester.failed());
  EXPECT_FALSE(suggester.Init());  // not retried
}

TEST(SentenceTagTest, DestroyedWhileLoading) {
  auto suggester = std::make_unique<SentenceTagJieba>(StagedDictionaries());
  ASSERT_TRUE(suggester->Init());
  suggester.reset();  // waits for the loader; nothing dangles
}
