/*
 * Exercises the upload form's history file: tags keyed by an int64 time, and templates holding
 * form info, read by Load and written as UTF-8 JSON readable only by the owner. AddTemplate,
 * TouchTemplate and RemoveTemplate save at once; Save keeps the 40 newest tags, and templates are
 * capped at 20, newest first. Passwords are stored with an enc1: prefix, and older clear ones are
 * still read. Damaged or hostile files give empty defaults, and some are kept aside as .bad.
 */
#include "ZLUpload/Model/UploadUIHistory.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <sstream>

#include "platform/fundo/strings.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace {

class UploadUIHistoryTest : public ::testing::Test {
 protected:
  // Each call builds a new history on the same path and loads it, so a second Open reads what the
  // first one saved.
  std::unique_ptr<UploadUIHistory> Open() {
    auto history = std::make_unique<UploadUIHistory>(base::UTF8ToWide(path().string()));
    history->Load();
    return history;
  }
  // One path per test, inside the fixture's own temporary folder.
  fs::path path() const { return temp_.path() / "upload_ui_history.json"; }
  Json::Value SavedDocument() const {
    Json::Value root;
    std::istringstream(zl::test::ReadTextFile(path())) >> root;
    return root;
  }
  // GetTags is a map keyed by time, so names come out oldest first.
  std::vector<std::wstring> TagNames(IUploadUIHistory& history) {
    std::vector<std::wstring> names;
    for (const auto& [key, name] : history.GetTags()) names.push_back(name);
    return names;
  }

  zl::test::TempDir temp_;
};

// The title carries the caption, so a test can tell which template was applied.
UploadTemplate MakeTemplate(const std::wstring& caption) {
  UploadTemplate tmpl;
  tmpl.caption = caption;
  tmpl.info.title = L"标题 " + caption;
  tmpl.info.tags = L"游戏 vlog";
  tmpl.info.desc = L"描述";
  tmpl.info.type = 2;
  tmpl.info.behaviour = 0;
  tmpl.info.policy = 0;
  return tmpl;
}

}  // namespace

TEST_F(UploadUIHistoryTest, RoundTripKeepsTagsAndTemplatesWithProtectedPassword) {
  {
    // The inner scope ends the first history before the file is read back.
    auto history = Open();
    history->AddTags(L"游戏 vlog 游戏");
    UploadTemplate tmpl = MakeTemplate(L"模板");
    tmpl.info.policy = 3;
    tmpl.info.pwd = L"secret-pwd";
    tmpl.info.cover = L"/pictures/封面.png";
    history->AddTemplate(tmpl);  // saves
  }
  const std::string text = zl::test::ReadTextFile(path());
  // The clear password must not appear; only its enc1: form is written.
  EXPECT_EQ(text.find("secret-pwd"), std::string::npos);
  EXPECT_NE(text.find("\"pwd\" : \"enc1:"), std::string::npos);
  // Only the owner read and write bits may be set on the file.
  EXPECT_EQ(fs::status(path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto reloaded = Open();
  // One 游戏, entered after vlog, under the later key.
  EXPECT_EQ(TagNames(*reloaded), (std::vector<std::wstring>{L"游戏", L"vlog"}));
  ASSERT_EQ(reloaded->GetTemplates().size(), 1u);
  const UploadTemplate& loaded = *reloaded->GetTemplates()[0];
  EXPECT_EQ(loaded.caption, L"模板");
  EXPECT_EQ(loaded.info.pwd, L"secret-pwd");
  EXPECT_EQ(loaded.info.policy, 3);
  EXPECT_EQ(loaded.info.cover, L"/pictures/封面.png");
  EXPECT_EQ(loaded.info.tags, L"游戏 vlog");
  // AddTemplate stamps a positive time.
  EXPECT_GT(loaded.ts, 0);
}

TEST_F(UploadUIHistoryTest, ClearPasswordFromAnOlderFileIsRead) {
  // An older file: the tag with an empty name and the template with an empty caption are dropped,
  // while the template whose info is not an object is kept with defaults.
  zl::test::WriteTextFile(path(), R"({"tags": [{"time": 5, "name": "x"}, {"time": 6, "name": ""}],
    "templates": [{"ts": 10, "caption": "old", "info": {"pwd": "plain", "policy": 3, "src": "/v.mp4"}},
                  {"ts": 20, "caption": "", "info": {}}, {"ts": 30, "caption": "new", "info": 7}]})");
  auto history = Open();
  EXPECT_EQ(TagNames(*history), std::vector<std::wstring>{L"x"});
  const auto templates = history->GetTemplates();
  ASSERT_EQ(templates.size(), 2u);
  // Sorted newest first by ts, so 30 comes before 10.
  EXPECT_EQ(templates[0]->caption, L"new");
  EXPECT_EQ(templates[1]->info.pwd, L"plain");
  EXPECT_EQ(templates[1]->info.src, L"/v.mp4");
  EXPECT_EQ(templates[0]->info.behaviour, -1);  // defaults of a fresh record
}

TEST_F(UploadUIHistoryTest, TagRules) {
  auto history = Open();
  history->AddTags(L"");
  history->AddTags(L"   ");
  // The first word is over ten characters, a_b holds '_', and a tab does not split, so "空格\t制表" is
  // refused as a whole; only ok survives.
  history->AddTags(L"十一个字的标签名字太长了 a_b 空格\t制表 ok");
  EXPECT_EQ(TagNames(*history), std::vector<std::wstring>{L"ok"});
  // Exactly ten characters is accepted.
  history->AddTags(L"十个字的标签名字正好");
  history->AddTags(L"ok");  // moves to the newest place
  EXPECT_EQ(TagNames(*history), (std::vector<std::wstring>{L"十个字的标签名字正好", L"ok"}));
}

TEST_F(UploadUIHistoryTest, SaveKeepsTheFortyNewestTagsInTimeOrder) {
  auto history = Open();
  // Of 45 tags, Save keeps the 40 newest: tag6 to tag45.
  for (int i = 1; i <= 45; ++i) history->AddTags(L"tag" + std::to_wstring(i));
  history->Save();
  const Json::Value tags = SavedDocument()["tags"];
  ASSERT_EQ(tags.size(), 40u);
  EXPECT_EQ(tags[0]["name"].asString(), "tag6");
  EXPECT_EQ(tags[39]["name"].asString(), "tag45");
  for (Json::ArrayIndex i = 1; i < tags.size(); ++i)
    EXPECT_LT(tags[i - 1]["time"].asInt64(), tags[i]["time"].asInt64());
}

TEST_F(UploadUIHistoryTest, TwentyTemplatesNewestFirst) {
  auto history = Open();
  // The 21st add drops the oldest, t1; each add saves, so the file holds 20 as well.
  for (int i = 1; i <= 21; ++i) history->AddTemplate(MakeTemplate(L"t" + std::to_wstring(i)));
  const auto templates = history->GetTemplates();
  ASSERT_EQ(templates.size(), 20u);
  EXPECT_EQ(templates.front()->caption, L"t21");
  EXPECT_EQ(templates.back()->caption, L"t2");
  EXPECT_EQ(SavedDocument()["templates"].size(), 20u);
  // A fresh load keeps the same order.
  EXPECT_EQ(Open()->GetTemplates().back()->caption, L"t2");
}

TEST_F(UploadUIHistoryTest, TouchRemoveAndApply) {
  auto history = Open();
  for (const wchar_t* caption : {L"a", L"b", L"c"}) history->AddTemplate(MakeTemplate(caption));
  auto templates = history->GetTemplates();  // c, b, a
  // Spread-out times make the order explicit, so touching "a" must give it a time newer than 300.
  templates[0]->ts = 300;
  templates[1]->ts = 200;
  templates[2]->ts = 100;

  history->TouchTemplate(templates[2]);  // "a" is used now
  EXPECT_EQ(history->GetTemplates()[0]->caption, L"a");
  EXPECT_EQ(SavedDocument()["templates"][0]["caption"].asString(), "a");

  // The test holds the removed template in a unique_ptr and still reads its info below.
  std::unique_ptr<UploadTemplate> removed(templates[1]);
  history->RemoveTemplate(removed.get());
  EXPECT_EQ(history->GetTemplates().size(), 2u);
  EXPECT_EQ(SavedDocument()["templates"].size(), 2u);
  UploadTemplate stranger;
  history->RemoveTemplate(&stranger);  // not listed: nothing changes
  EXPECT_EQ(history->GetTemplates().size(), 2u);

  UploadVideoInfo form;
  form.src = L"/videos/clip.mp4";
  form.cover = L"/pictures/cover.png";
  // ApplyTemplate copies the template's fields into the form but keeps the form's own video and
  // cover paths.
  history->ApplyTemplate(form, removed->info);
  EXPECT_EQ(form.src, L"/videos/clip.mp4");
  EXPECT_EQ(form.cover, L"/pictures/cover.png");
  EXPECT_EQ(form.title, L"标题 b");
  EXPECT_EQ(form.tags, L"游戏 vlog");
  EXPECT_EQ(form.type, 2);
  EXPECT_EQ(form.behaviour, 0);
}

TEST_F(UploadUIHistoryTest, SubCategoryTemplateStoresTheCategoryPath) {
  auto history = Open();
  // The path function turns an acgnTag into the category path stored as info "tag".
  history->SetCategoryPathFunction([](int id) { return id == 41 ? L"动漫 国产" : L" "; });
  UploadTemplate tmpl = MakeTemplate(L"acg");
  tmpl.info.type = 4;
  tmpl.info.acgnTag = 41;
  history->AddTemplate(tmpl);
  const Json::Value info = SavedDocument()["templates"][0]["info"];
  EXPECT_EQ(info["tag"].asString(), "动漫 国产");
  EXPECT_EQ(info["acgnTag"].asInt(), 41);
}

TEST_F(UploadUIHistoryTest, DamagedFileGivesDefaultsAndIsReplaced) {
  // Unparsable text, an array root, and an object whose members have the wrong types.
  for (const char* damaged : {"{ broken", "[1,2]", R"({"tags": 5, "templates": {"a": 1}})"}) {
    zl::test::WriteTextFile(path(), damaged);
    auto history = Open();
    EXPECT_TRUE(history->GetTags().empty()) << damaged;
    EXPECT_TRUE(history->GetTemplates().empty()) << damaged;
    history->AddTags(L"新");
    history->Save();
    // The next save overwrites the damaged file with a valid one.
    EXPECT_EQ(SavedDocument()["tags"][0]["name"].asString(), "新") << damaged;
  }
}

TEST_F(UploadUIHistoryTest, HostileFilesGiveDefaultsAndADamagedOneIsKeptAside) {
  // The first shape puts out-of-range numbers in place of @N; the second gives every member a
  // wrong type.
  const zl::test::HostileShape shape{
      R"({"tags": [{"time": @N, "name": "a"}], "templates": [{"caption": "c", "ts": @N}]})",
      R"({"tags": [{"time": "1", "name": 2}, 3], "templates": [{"caption": [], "ts": "x"}]})"};
  for (const zl::test::HostileCase& hostile : zl::test::HostileCases()) {
    SCOPED_TRACE(hostile.name);
    zl::test::PlantHostile(path(), hostile.kind, shape);
    std::error_code ignored;
    // Clear any .bad left by the previous case, so SetAside reports this one.
    fs::remove_all(path().string() + ".bad", ignored);
    auto history = Open();
    EXPECT_TRUE(history->GetTags().empty());
    // For out-of-range numbers the tag is dropped but the template stays, with ts 0.
    const bool numbers = hostile.kind == zl::test::Hostile::kInteger2p64 ||
                         hostile.kind == zl::test::Hostile::kFloat1e19;
    ASSERT_EQ(history->GetTemplates().size(), numbers ? 1u : 0u);
    if (numbers) {
      EXPECT_EQ(history->GetTemplates().front()->ts, 0);
    }
    // Every other hostile kind is moved aside as .bad; the number cases and the wrong-type file
    // are not.
    EXPECT_EQ(zl::test::SetAside(path()),
              !numbers && hostile.kind != zl::test::Hostile::kWrongTypes);
    history->AddTags(L"新");
    history->Save();
    EXPECT_EQ(SavedDocument()["tags"][0]["name"].asString(), "新");
  }
}

TEST_F(UploadUIHistoryTest, ATagTimeAtTheEndOfTheRangeDoesNotWrap) {
  // The stored tag already holds INT64_MAX, the largest possible key.
  zl::test::WriteTextFile(path(), R"({"tags": [{"time": 9223372036854775807, "name": "old"}]})");
  auto history = Open();
  history->AddTags(L"a b");
  const std::map<int64_t, std::wstring> tags = history->GetTags();
  // New tags stay above every other: the newest takes the end of the range.
  ASSERT_GE(tags.size(), 2u);
  EXPECT_EQ(tags.rbegin()->first, INT64_MAX);
  EXPECT_EQ(tags.rbegin()->second, L"a");
  EXPECT_EQ(std::next(tags.rbegin())->second, L"b");
  // No key wraps around to zero or below.
  for (const auto& [key, name] : tags) EXPECT_GT(key, 0) << base::WideToUTF8(name);
}

TEST_F(UploadUIHistoryTest, TheFileHoldsUtf8Text) {
  auto history = Open();
  history->AddTags(L"游戏");
  history->AddTemplate(MakeTemplate(L"模板"));
  const std::string text = zl::test::ReadTextFile(path());
  EXPECT_NE(text.find("游戏"), std::string::npos);
  EXPECT_NE(text.find("模板"), std::string::npos);
  EXPECT_EQ(text.find("\\u"), std::string::npos);
}
