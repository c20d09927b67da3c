// The video-information form's refusals, in their order, with the lengths
// counted in UTF-16 units; and its tag helpers.
#include <gtest/gtest.h>

#include <string>

#include "ZLUpload/Model/UploadVideoInfo.h"
#include "ZLUpload/Page/PageVideoInfoEdit.h"
#include "platform/fundo/strings.h"

namespace {

// Passes every rule, so each case below changes one field and only the rule for that field can
// refuse.
UploadVideoInfo Valid() {
  UploadVideoInfo info;
  info.title = L"标题";
  info.tags = L"a b";
  info.type = 1;
  info.behaviour = 2;
  info.policy = 0;
  return info;
}

TEST(VideoInfoRulesTest, FirstRefusedRuleGivesItsTip) {
  const std::wstring han10(10, L'汉');
  // U+1F600 is two UTF-16 units: 25 of them are 50 units.
  std::wstring astral50;
  // Each literal adds one code point, which the check counts as two UTF-16 units.
  for (int i = 0; i < 25; ++i) astral50 += L'\U0001F600';
  const struct {
    const char* what;
    void (*change)(UploadVideoInfo&);
    bool newUpload;
    const wchar_t* tip;  // empty: accepted; "-": refused without a tip
  } cases[] = {
      {"valid", [](UploadVideoInfo&) {}, true, L""},
      {"1 no title", [](UploadVideoInfo& i) { i.title.clear(); }, true, L"必须填写标题"},
      {"2 title of 50", [](UploadVideoInfo& i) { i.title = std::wstring(50, L'题'); }, true, L""},
      {"2 title of 51", [](UploadVideoInfo& i) { i.title = std::wstring(51, L'题'); }, true,
       L"标题最多可输入50个字符"},
      {"3 no category, new", [](UploadVideoInfo& i) { i.type = 0; }, true, L"-"},
      {"3 no category, edit", [](UploadVideoInfo& i) { i.type = 0; }, false, L""},
      {"4 no behaviour", [](UploadVideoInfo& i) { i.behaviour = -1; }, true, L"必须选择分类"},
      {"5 description of 450", [](UploadVideoInfo& i) { i.desc = std::wstring(450, L'述'); }, true,
       L""},
      {"5 description of 451", [](UploadVideoInfo& i) { i.desc = std::wstring(451, L'述'); }, true,
       L"描述最多可输入450个字符"},
      {"6 password of 3",
       [](UploadVideoInfo& i) {
         // Under policy 3 the password is checked: three characters is one short of four.
         i.policy = 3;
         i.pwd = L"abc";
       },
       true, L"密码最少4个字符"},
      {"6 password of 21 (OK stays disabled instead)",
       [](UploadVideoInfo& i) {
         i.policy = 3;
         i.pwd = std::wstring(21, L'p');
       },
       true, L""},
      {"7 category 4 without sub-category",
       [](UploadVideoInfo& i) {
         // Without a sub-category, category 4 is refused before any tag rule, so clearing the tags
         // does not change the tip.
         i.type = 4;
         i.tags.clear();
       },
       true, L"选择二三级分类"},
      {"7 category 4: tags not checked",
       [](UploadVideoInfo& i) {
         i.type = 4;
         // With a sub-category set, twelve tags pass, because category 4 skips the tag rules.
         i.acgnTag = 4011;
         i.tags = L"a b c d e f g h i j k l";
       },
       true, L""},
      {"8 no tag", [](UploadVideoInfo& i) { i.tags = L" ; "; }, true, L"最少填写1个标签"},
      {"9 eleven tags", [](UploadVideoInfo& i) { i.tags = L"a;b c d e f g h i j k"; }, true,
       L"最多填写10个标签"},
      {"9 ten tags, both separators", [](UploadVideoInfo& i) { i.tags = L"a;b c;;d e f g h i j"; },
       true, L""},
      {"10 tag of 11", [](UploadVideoInfo& i) { i.tags = std::wstring(11, L'签'); }, true,
       L"每个标签最多10个汉字"},
      {"11 invalid character", [](UploadVideoInfo& i) { i.tags = L"a-b"; }, true,
       L"非图形汉字、英文、数字"},
  };
  // Each case starts from a fresh Valid() copy, so no change carries over to the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UploadVideoInfo info = Valid();
    c.change(info);
    EXPECT_EQ(PageVideoInfoEdit::CheckInput(info, c.newUpload), c.tip);
  }
  UploadVideoInfo tenWide = Valid();
  tenWide.tags = han10;
  // The tag limit is inclusive: ten Han characters pass and eleven fail.
  EXPECT_EQ(PageVideoInfoEdit::CheckInput(tenWide, true), L"") << "a tag of exactly 10 passes";
  UploadVideoInfo astral = Valid();
  astral.title = astral50;
  // Twenty-five code points give 50 units, the limit itself; one more unit is refused.
  EXPECT_EQ(PageVideoInfoEdit::CheckInput(astral, true), L"") << "50 units";
  astral.title += L'x';
  EXPECT_EQ(PageVideoInfoEdit::CheckInput(astral, true), L"标题最多可输入50个字符");
}

TEST(VideoInfoRulesTest, TagHelpers) {
  // Limit 3 takes "a b a": the repeated "a" uses up a slot and is then dropped, leaving "a b".
  EXPECT_EQ(PageVideoInfoEdit::LimitTags(L"a b a c d", 3), L"a b") << "repeats count, then go";
  // Runs of spaces collapse and both ends are trimmed.
  EXPECT_EQ(PageVideoInfoEdit::LimitTags(L"  x   y ", 10), L"x y");
  // Both ';' and space split, so "a;b c" gives three tags.
  EXPECT_EQ(PageVideoInfoEdit::TagList(L"a;b c").size(), 3u);
  // Pieces left empty between separators are dropped.
  EXPECT_TRUE(PageVideoInfoEdit::TagList(L" ;; ").empty());
}

}  // namespace
