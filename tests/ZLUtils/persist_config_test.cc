/*
 * Tests ZLPersistConfig as made by create_persist_config from two files: a fixed settings file
 * that is only read, and a user file written back by Save or by deleting the object. The fixture
 * keeps both files in a TempDir and parses the saved user file with JsonCpp to inspect it. The
 * cases cover defaults written on first save, dropped nulls, typed reads that fall back to the
 * caller's default, and damaged or hostile input. They also cover loose conversions for fixed
 * values, a save that cannot write, and the callback that names changes lost when the final save
 * fails.
 */
#include "ZLUtils/PersistConfig.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fundo/strings.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace {

class PersistConfigTest : public ::testing::Test {
 protected:
  // The caller owns the result. Several tests never call Save and rely on deleting this object to
  // write the user file.
  std::unique_ptr<ZLPersistConfig> Open() {
    return std::unique_ptr<ZLPersistConfig>(create_persist_config(
        base::UTF8ToWide(fixedPath().string()), base::UTF8ToWide(userPath().string())));
  }
  fs::path fixedPath() const { return temp_.path() / "data/fixedConfig.json"; }
  fs::path userPath() const { return temp_.path() / "varConfig.json"; }

  // Parses whatever is on disk at the time of the call, so it belongs after Save or after the
  // config object is gone.
  Json::Value SavedUserDocument() const {
    Json::Value root;
    std::istringstream in(zl::test::ReadTextFile(userPath()));
    in >> root;
    return root;
  }

  zl::test::TempDir temp_;
};

}  // namespace

// The first save writes the sys defaults (autoRun false, minOnClose true, shutdownOnAllComplete
// false) together with the value set here. The file is indented with tabs, as the search for a tab
// before "sys" checks, and only the owner may read and write it.
TEST_F(PersistConfigTest, FirstSaveWritesDefaultsAndEveryKeyTouched) {
  auto config = Open();
  EXPECT_EQ(config->GetInt64("upload", "maxParallelTask", 3), 3);
  config->SetString("sys", "prevAccount", "someone");
  config->Save();

  const Json::Value saved = SavedUserDocument();
  EXPECT_EQ(saved["sys"]["autoRun"], Json::Value(false));
  EXPECT_EQ(saved["sys"]["minOnClose"], Json::Value(true));
  EXPECT_EQ(saved["sys"]["shutdownOnAllComplete"], Json::Value(false));
  EXPECT_EQ(saved["sys"]["prevAccount"], Json::Value("someone"));
  // A read of a missing key adds nothing.
  EXPECT_FALSE(saved.isMember("upload"));
  EXPECT_NE(zl::test::ReadTextFile(userPath()).find("\t\"sys\""), std::string::npos);
  EXPECT_EQ(fs::status(userPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PersistConfigTest, TheSavedFileNeverHoldsANull) {
  // A null counts as missing. The saved file keeps only n under upload and loses the top-level x
  // entirely.
  zl::test::WriteTextFile(userPath(),
                          R"({"upload": {"maxParallelTask": null, "n": 2}, "x": null})");
  {
    auto config = Open();
    // None of these reads creates its section: uploadUIHistory and mv stay absent from the saved
    // file. GetString with a nullptr default yields "".
    EXPECT_EQ(config->GetInt64("upload", "maxParallelTask", 3), 3);
    EXPECT_FALSE(config->GetBool("upload", "resumeUploadAfterLaunch", false));
    EXPECT_EQ(config->GetInt64("uploadUIHistory", "acgnTag", 0), 0);
    EXPECT_EQ(config->GetString("mv", "outputPath", nullptr), "");
  }
  const std::string text = zl::test::ReadTextFile(userPath());
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  const Json::Value saved = SavedUserDocument();
  EXPECT_EQ(saved["upload"].getMemberNames(), std::vector<std::string>{"n"});
  EXPECT_FALSE(saved.isMember("uploadUIHistory"));
  EXPECT_FALSE(saved.isMember("mv"));
}

TEST_F(PersistConfigTest, TypedReadsGiveTheDefaultForOtherTypes) {
  // Each getter returns the stored value only when its JSON type matches, so the strings "5" and
  // "true" give the defaults. An integer beyond 32 bits, 5000000000, still reads intact through
  // GetInt64.
  zl::test::WriteTextFile(userPath(), R"({
    "sys": {"minOnClose": 0, "autoRun": true},
    "upload": {"maxParallelTask": "5", "resumeUploadAfterLaunch": "true", "n": 7, "big": 5000000000},
    "mv": {"outputPath": 12}
  })");
  auto config = Open();
  EXPECT_TRUE(config->GetBool("sys", "minOnClose", false));  // replaced by true at load
  EXPECT_TRUE(config->GetBool("sys", "autoRun", false));
  EXPECT_EQ(config->GetInt64("upload", "maxParallelTask", 3), 3);
  EXPECT_FALSE(config->GetBool("upload", "resumeUploadAfterLaunch", false));
  EXPECT_EQ(config->GetInt64("upload", "n", 0), 7);
  EXPECT_EQ(config->GetInt64("upload", "big", 0), 5000000000);
  EXPECT_EQ(config->GetString("mv", "outputPath", "dflt"), "dflt");
  // A missing key with a nullptr default gives "" rather than failing.
  EXPECT_EQ(config->GetString("mv", "missing", nullptr), "");
}

// Nothing calls Save here. The setters reach disk only through the destructor, and a fresh object
// reads them back.
TEST_F(PersistConfigTest, SettersReachTheFileWhenTheObjectIsDeleted) {
  {
    auto config = Open();
    config->SetInt64("upload", "maxParallelTask", 5);
    config->SetBool("mv", "openOutputFolder", true);
  }
  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt64("upload", "maxParallelTask", 3), 5);
  EXPECT_TRUE(reopened->GetBool("mv", "openOutputFolder", false));
}

TEST_F(PersistConfigTest, DamagedUserFilesGiveDefaultsAndAreReplaced) {
  // The four inputs are text that is not JSON, a top-level array, a top-level string, and sections
  // of the wrong type. Each makes the load fall back to defaults, and the next write replaces the
  // file with a well-formed object holding the new value plus defaults such as autoRun false.
  for (const char* damaged : {"not json {", "[1, 2, 3]", "\"text\"", R"({"sys": 5, "mv": []})"}) {
    zl::test::WriteTextFile(userPath(), damaged);
    {
      auto config = Open();
      EXPECT_TRUE(config->GetBool("sys", "minOnClose", false)) << damaged;
      EXPECT_EQ(config->GetString("mv", "outputPath", "d"), "d") << damaged;
      config->SetString("mv", "outputPath", "/videos");
    }
    const Json::Value saved = SavedUserDocument();
    EXPECT_EQ(saved["mv"]["outputPath"], Json::Value("/videos")) << damaged;
    EXPECT_EQ(saved["sys"]["autoRun"], Json::Value(false)) << damaged;
  }
}

TEST_F(PersistConfigTest, HostileFilesGiveDefaultsAndADamagedUserFileIsKeptAside) {
  // PlantHostile fills the @N places in these templates according to each hostile kind, and writes
  // the result to both the user file and the fixed file.
  const zl::test::HostileShape shape{R"({"upload": {"maxParallelTask": @N, "blockParallel": @N}})",
                                     R"({"sys": [], "upload": {"maxParallelTask": "5"}})"};
  for (const zl::test::HostileCase& hostile : zl::test::HostileCases()) {
    SCOPED_TRACE(hostile.name);
    zl::test::PlantHostile(userPath(), hostile.kind, shape);
    zl::test::PlantHostile(fixedPath(), hostile.kind, shape);
    std::error_code ignored;
    // A .bad copy left by the previous case is removed, so SetAside reports only what this case
    // produced.
    fs::remove_all(userPath().string() + ".bad", ignored);
    {
      auto config = Open();
      EXPECT_EQ(config->GetInt64("upload", "maxParallelTask", 3), 3);
      EXPECT_EQ(config->GetFixedInt64("upload", "blockParallel"), 0);
      EXPECT_TRUE(config->GetBool("sys", "minOnClose", false));
    }
    // These three kinds still parse as JSON. Only for the others is the damaged user file expected
    // to be moved aside, while the saved file is always a regular file and never a link.
    const bool parses = hostile.kind == zl::test::Hostile::kInteger2p64 ||
                        hostile.kind == zl::test::Hostile::kFloat1e19 ||
                        hostile.kind == zl::test::Hostile::kWrongTypes;
    EXPECT_EQ(zl::test::SetAside(userPath()), !parses);
    // The saved file is a regular file with the defaults.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(userPath())));
    EXPECT_EQ(SavedUserDocument()["sys"]["minOnClose"], Json::Value(true));
  }
}

TEST_F(PersistConfigTest, FixedSettingsUseLooseConversions) {
  {
    // Without a fixed file, every fixed read gives 0 or "".
    auto config = Open();  // no fixed file at all
    EXPECT_EQ(config->GetFixedInt64("upload", "blockParallel"), 0);
    EXPECT_EQ(config->GetFixedString("service", "host"), "");
  }
  zl::test::WriteTextFile(fixedPath(), R"({
    "upload": {"blockParallel": 4, "blockSizeMB": 8.0, "bad": "abc", "obj": {}},
    "service": {"host": "http://127.0.0.1:8080", "port": 8080},
    "list": [1]
  })");
  // Fixed reads convert loosely. 8.0 becomes 8, and the number 8080 reads as the string "8080". A
  // string, an object, or a key under a non-object section gives 0.
  auto config = Open();
  EXPECT_EQ(config->GetFixedInt64("upload", "blockParallel"), 4);
  EXPECT_EQ(config->GetFixedInt64("upload", "blockSizeMB"), 8);
  EXPECT_EQ(config->GetFixedInt64("upload", "bad"), 0);
  EXPECT_EQ(config->GetFixedInt64("upload", "obj"), 0);
  EXPECT_EQ(config->GetFixedInt64("list", "x"), 0);
  EXPECT_EQ(config->GetFixedString("service", "host"), "http://127.0.0.1:8080");
  EXPECT_EQ(config->GetFixedString("service", "port"), "8080");
}

TEST_F(PersistConfigTest, SaveThatCannotWriteChangesNothing) {
  // The atomic writer cannot create its temporary file in a missing folder.
  const fs::path target = temp_.path() / "missing-folder/varConfig.json";
  // An empty fixed path is accepted. Save cannot create its temporary file in the missing folder,
  // and the check confirms it creates no folder either.
  auto config = std::unique_ptr<ZLPersistConfig>(
      create_persist_config(L"", base::UTF8ToWide(target.string())));
  config->SetString("sys", "prevAccount", "new");
  config->Save();
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

// The end's save fails (no folder for the file): what was changed since the
// start is named, each once; the start's defaults, a value set back and the
// mirror of the autostart entry are no loss.
TEST_F(PersistConfigTest, TheEndNamesTheChangesItCouldNotKeep) {
  const fs::path target = temp_.path() / "missing-folder/varConfig.json";
  // Each row runs its change and then deletes the object, whose final save fails. named holds what
  // the callback must receive.
  struct Row {
    const char* trace;
    std::function<void(ZLPersistConfig*)> change;
    std::vector<std::wstring> named;  // empty: not told
  };
  // autoRun alone is not reported, and setting minOnClose to false and back to true ends at its
  // start value, so neither row reports. In the last row four changes yield three names, so
  // several changes can share one name.
  const Row rows[] = {
      {"nothing", [](ZLPersistConfig*) {}, {}},
      {"autoRun", [](ZLPersistConfig* c) { c->SetBool("sys", "autoRun", true); }, {}},
      {"set back",
       [](ZLPersistConfig* c) {
         c->SetBool("sys", "minOnClose", false);
         c->SetBool("sys", "minOnClose", true);
       },
       {}},
      {"several",
       [](ZLPersistConfig* c) {
         c->SetString("sys", "prevAccount", "someone");
         c->SetInt64("uploadUIHistory", "classify", 3);
         c->SetInt64("uploadUIHistory", "accessMode", 1);
         c->SetBool("x", "y", true);
       },
       {L"上次登录的账号", L"上传表单的默认选择", L"其他设置"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.trace);
    int calls = 0;
    std::vector<std::wstring> named;
    int error = 0;
    // The callback receives the list of names and an errno value, and counts its calls to show it
    // runs at most once.
    auto config = std::unique_ptr<ZLPersistConfig>(
        create_persist_config(L"", base::UTF8ToWide(target.string()),
                              [&](const std::vector<std::wstring>& what, int why) {
                                ++calls;
                                named = what;
                                error = why;
                              }));
    row.change(config.get());
    // Deleting the object runs the final save, and the callback is expected to have run by the
    // time reset returns.
    config.reset();
    EXPECT_EQ(calls, row.named.empty() ? 0 : 1);
    EXPECT_EQ(named, row.named);
    if (calls) {
      // ENOENT follows from the folder being missing.
      EXPECT_EQ(error, ENOENT);
    }
  }
}
