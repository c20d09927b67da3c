/*
 * Checks how ConfigEngine turns a JSON file or value into settings. The shipped file is found
 * through the program folder set for testing, and it must carry the worker keys and a positive
 * image cache size. A missing, malformed, non-object or empty file still yields an object root
 * whose sections are empty objects, so GetInt returns its fallback. Sections and numbers of the
 * wrong type fall back the same way, case by case.
 */
#include "platform/trimora/config_engine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "tests/platform/trimora/trimora_test_util.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;
using trimora::ConfigEngine;

TEST(ConfigEngineTest, ShippedFileHoldsTheWorkerSettings) {
  os::SetProgramDirForTesting(Wide(zl::test::StageDir() / "bin"));
  const auto config = ConfigEngine::LoadFromFile(ConfigEngine::DefaultPath());
  // Cleared right after loading so the staged program folder does not leak into later tests.
  os::SetProgramDirForTesting(L"");

  const Json::Value worker = config->GetSection("graphWorker");
  EXPECT_TRUE(worker["standaloneExe"].isBool());
  EXPECT_TRUE(worker["standaloneBlockingDectectSecs"].isInt());
  EXPECT_TRUE(worker["standaloneCmdlineExtra"].isString());
  EXPECT_GT(config->GetInt("imageCache", "maxMegabytes", 0), 0);
}

TEST(ConfigEngineTest, UnusableFilesGiveAnEmptyConfiguration) {
  const zl::test::TempDir dir;
  struct Case {
    const char* name;
    const char* content;  // null: no file
  };
  const Case cases[] = {
      {"missing", nullptr},
      {"malformed", "{\"graphWorker\": {"},
      {"not an object", "[1, 2, 3]"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    // A null content leaves the file absent, which is the missing case.
    if (c.content) trimora_test::WriteBytes(path, c.content);
    const auto config = ConfigEngine::LoadFromFile(Wide(path));
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->GetConfig().isObject());
    EXPECT_TRUE(config->GetSection("graphWorker").isObject());
    EXPECT_TRUE(config->GetSection("graphWorker").empty());
    // 77 comes back unchanged because the section holds nothing.
    EXPECT_EQ(config->GetInt("imageCache", "maxMegabytes", 77), 77);
  }
}

TEST(ConfigEngineTest, SectionsAndNumbersOfTheWrongTypeFallBack) {
  Json::Value root(Json::objectValue);
  root["graphWorker"] = "not an object";
  root["imageCache"]["maxMegabytes"] = "lots";
  // 2^40 does not fit an int, so GetInt returns the fallback 5 rather than a cut-down value.
  root["other"]["big"] = Json::UInt64(1) << 40;
  root["other"]["ok"] = 12;
  const ConfigEngine config(root);
  EXPECT_TRUE(config.GetSection("graphWorker").isObject());
  EXPECT_EQ(config.GetInt("imageCache", "maxMegabytes", 5), 5);
  EXPECT_EQ(config.GetInt("other", "big", 5), 5);
  EXPECT_EQ(config.GetInt("other", "ok", 5), 12);
  // A root that is not an object still gives an object from GetConfig.
  EXPECT_TRUE(ConfigEngine(Json::Value("text")).GetConfig().isObject());
}

}  // namespace
