/*
 * Checks the keyword suggester built on the segmenter dictionaries in a folder. Init starts a
 * background load, and Suggest waits for it and returns up to ten keywords, highest weight first,
 * each cut to ten characters and followed by a space. Any unusable dictionary makes Suggest return
 * empty and failed() true; Init then returns false, and the process carries on. Destroying the
 * suggester while it loads returns quickly.
 */
#include "ZLUpload/Model/SentenceTag.h"

#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>

#include "platform/fundo/strings.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace {

// The staged folder holding the five dictionary files that the cases below copy or link.
std::wstring StagedDictionaries() {
  return base::UTF8ToWide((zl::test::StageDir() / "data/dict").string());
}

}  // namespace

TEST(SentenceTagTest, SuggestsHighestWeightedKeywordsFirst) {
  SentenceTagJieba suggester(StagedDictionaries());
  // Init returns true as the load starts, before the dictionaries have been read.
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
  // A title made only of stop words, or an empty one, gives an empty string, not a lone space.
  for (const auto& c : cases) EXPECT_EQ(suggester.Suggest(c.title), c.tags) << c.title;
  EXPECT_FALSE(suggester.failed());
}

TEST(SentenceTagTest, AtMostTenKeywordsAndAskingStartsTheLoad) {
  SentenceTagJieba suggester(StagedDictionaries());  // no Init: the load starts with the question
  const std::wstring tags = suggester.Suggest(
      L"小米手机发布会现场直播 雷军演讲 新品发布 旗舰手机 智能家居 电视 手环 路由器 耳机 平板电脑 "
      L"笔记本");
  // Each keyword ends with a space, so ten spaces means ten keywords.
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
  // Init still returns true, because the bad file is found only by the load it starts.
  EXPECT_TRUE(suggester.Init());
  EXPECT_EQ(suggester.Suggest(L"周末去北京故宫博物院看展览"), L"");
  EXPECT_TRUE(suggester.failed());
  EXPECT_FALSE(suggester.Init());  // not retried
}

// Each of these makes the segmenter end the process when it reads it.
TEST(SentenceTagTest, AnyUnusableDictionaryTurnsSuggestionOffAndTheProcessGoesOn) {
  const struct {
    const char* name;
    const char* file;
    std::string content;  // empty: a hostile thing instead
    // Cases with no content plant this hostile kind instead; the folder name defaults to dict.
    zl::test::Hostile hostile = zl::test::Hostile::kFolder;
    const char* folder = "dict";
  } cases[] = {
      {"two columns", "jieba.dict.utf8", "一 5 n\n二 5\n"},
      {"blank line", "jieba.dict.utf8", "一 5 n\n\n二 5 n\n"},
      {"weight 0", "jieba.dict.utf8", "一 0 n\n"},
      {"short model", "hmm_model.utf8", "-1 -2 -3 -4\n"},
      {"bad emission", "hmm_model.utf8",
       "0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\nB:1\n我:1\n我:1\n我:1,,你:1\n"},
      {"idf all 0", "idf.utf8", "一 0\n二 0\n"},
      {"';' in the folder", "", "", zl::test::Hostile::kFolder, "di;ct"},
      {"FIFO", "idf.utf8", "", zl::test::Hostile::kFifo},
      {"folder", "user.dict.utf8", "", zl::test::Hostile::kFolder},
      {"/dev/zero", "hmm_model.utf8", "", zl::test::Hostile::kDevZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zl::test::TempDir temp;
    // The ';' case names no file, so all five good files are copied into the oddly named folder.
    const fs::path folder = temp.path() / c.folder;
    fs::create_directories(folder);
    for (const char* name :
         {"jieba.dict.utf8", "hmm_model.utf8", "user.dict.utf8", "idf.utf8", "stop_words.utf8"}) {
      // Only the file a case names is replaced; the other four are good copies.
      if (std::string(name) != c.file)
        fs::copy_file(zl::test::StageDir() / "data/dict" / name, folder / name);
      else if (!c.content.empty())
        zl::test::WriteTextFile(folder / name, c.content);
      else
        zl::test::PlantHostile(folder / name, c.hostile, {});
    }
    SentenceTagJieba suggester(base::UTF8ToWide(folder.string()));
    EXPECT_TRUE(suggester.Init());
    EXPECT_EQ(suggester.Suggest(L"周末去北京故宫博物院看展览"), L"");
    EXPECT_TRUE(suggester.failed());
  }
}

TEST(SentenceTagTest, DestroyedWhileLoading) {
  auto suggester = std::make_unique<SentenceTagJieba>(StagedDictionaries());
  ASSERT_TRUE(suggester->Init());
  // Quitting must not wait for the dictionaries; the loader ends on its own.
  const auto start = std::chrono::steady_clock::now();
  // The reset must come back within 500 ms while the load may still be running.
  suggester.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // A second one loads fully while the first loader may still run.
  SentenceTagJieba second(StagedDictionaries());
  // A load started while the first loader may still run must succeed on its own.
  ASSERT_TRUE(second.Init());
  EXPECT_FALSE(second.Suggest(L"周末去北京故宫博物院看展览").empty());
}
