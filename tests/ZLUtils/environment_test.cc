/*
 * Checks the environment helpers and start-up as a whole. A diagnostic text report is parsed into
 * sections of key/value maps, dated log files are pruned to a count, device ids are made once per
 * key and read back, and time strings are formatted into a bounded buffer. StartupTest gives each
 * test a fresh user environment and a program folder; Start runs a probe process on that folder
 * and parses its printed JSON. Tests therefore write input files before calling Start and read the
 * logs and saved settings afterwards. The last test runs init and uninit twice in one process.
 */
#include "ZLUtils/Environment.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace fs = std::filesystem;
using zl::test::ReadTextFile;
using zl::test::WriteTextFile;

namespace {

// True only for exactly length characters of lowercase hex; any uppercase digit fails the match.
bool IsHex(const std::string& text, std::size_t length) {
  return text.size() == length && std::regex_match(text, std::regex("[0-9a-f]+"));
}

// A report laid out like the diagnostic tool's text output: each section title sits between dash
// lines, and each line under it is a key and a value split at a colon, padded on the left. "Empty
// Value:" has nothing after its colon, Display Devices lists two cards, and the last section is
// not asked for.
constexpr char kReport[] = R"(------------------
System Information
------------------
Operating System: Windows 7 Ultimate 64-bit
       Processor: Intel(R) Core(TM) i5 CPU
          Memory: 8192MB RAM
 DirectX Version: DirectX 11
 Empty Value:
---------------
Display Devices
---------------
        Card name: First Card
   Display Memory: 1024 MB
        Card name: Second Card
 Dedicated Memory: 512 MB
-------------
Sound Devices
-------------
      Description: Speakers
------------------
Unwanted Section
------------------
      Description: never read
)";

}  // namespace

TEST(DxdiagReportTest, ParsesWantedSectionsLastDeviceWins) {
  zl::test::TempDir temp;
  WriteTextFile(temp.path() / "dxdiag.txt", kReport);
  zl_env::DxdiagReport report;
  ASSERT_TRUE(zl_env::parse_dxdiag_report(
      Wide(temp.path() / "dxdiag.txt"), {"System Information", "Display Devices", "Sound Devices"},
      &report));
  EXPECT_EQ(report["System Information"]["Operating System"], "Windows 7 Ultimate 64-bit");
  EXPECT_EQ(report["System Information"]["Memory"], "8192MB RAM");
  // A key with nothing after its colon is still stored, with an empty value.
  EXPECT_EQ(report["System Information"].count("Empty Value"), 1u);
  EXPECT_EQ(report["System Information"]["Empty Value"], "");
  // All keys of a section share one map, so the second card overwrites Card name, while Display
  // Memory, given only for the first card, stays.
  EXPECT_EQ(report["Display Devices"]["Card name"], "Second Card");
  EXPECT_EQ(report["Display Devices"]["Display Memory"], "1024 MB");
  EXPECT_EQ(report["Sound Devices"]["Description"], "Speakers");
  // Sections that were not asked for are skipped.
  EXPECT_EQ(report.count("Unwanted Section"), 0u);
}

TEST(DxdiagReportTest, MissingFileFails) {
  zl_env::DxdiagReport report;
  EXPECT_FALSE(zl_env::parse_dxdiag_report(L"/nonexistent/dxdiag.txt", {"X"}, &report));
  // On failure the report is left empty.
  EXPECT_TRUE(report.empty());
}

TEST(LogPruningTest, KeepsNewestAndNeverTouchesOtherNames) {
  zl::test::TempDir temp;
  // Eleven dated logs, one a day; ten are kept, so only the oldest goes.
  for (int day = 1; day <= 11; ++day)
    WriteTextFile(temp.path() / ("2024-01-" + std::string(day < 10 ? "0" : "") +
                                 std::to_string(day) + " 10-00-00.log"),
                  "x");
  // Names not of that dated .log form must survive, including a fourteen-digit name and a dated
  // .txt file.
  for (const char* other :
       {"notes.log", "2024.log", "00000000000000.log", "2023-01-01 10-00-00.txt"})
    WriteTextFile(temp.path() / other, "x");

  zl_env::prune_log_files(Wide(temp.path()), 10);
  EXPECT_FALSE(fs::exists(temp.path() / "2024-01-01 10-00-00.log"));
  EXPECT_TRUE(fs::exists(temp.path() / "2024-01-02 10-00-00.log"));
  EXPECT_TRUE(fs::exists(temp.path() / "2024-01-11 10-00-00.log"));
  for (const char* other :
       {"notes.log", "2024.log", "00000000000000.log", "2023-01-01 10-00-00.txt"})
    EXPECT_TRUE(fs::exists(temp.path() / other)) << other;
}

TEST(DeviceIdTest, MadeOnceThenReadBack) {
  // Runs in the test process's own environment, without a fresh profile.
  const std::wstring id =
      zl_env::get_or_create_device_id(zl_env::kMacAddrKey, zl_env::kMacAddrValue);
  // The id is 32 lowercase hex characters.
  EXPECT_TRUE(IsHex(base::WideToUTF8(id), 32));
  // The second call reads back the stored id instead of making a new one.
  EXPECT_EQ(zl_env::get_or_create_device_id(zl_env::kMacAddrKey, zl_env::kMacAddrValue), id);
  // Each key has its own id.
  EXPECT_NE(zl_env::get_or_create_device_id(zl_env::kFlashMacAddrKey, zl_env::kFlashMacAddrValue),
            id);
}

TEST(DateTimeStrTest, FormatsLocalTimeWithinItsBuffer) {
  // Local time is set to UTC, so the expected text does not depend on the machine's time zone.
  setenv("TZ", "UTC", 1);
  tzset();
  const int64_t time = 1700000000;  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(get_date_time_str(L"%Y-%m-%d %H-%M-%S.log", 64, &time), L"2023-11-14 22-13-20.log");
  EXPECT_EQ(get_date_time_str(std::wstring(3000, L'x').c_str(), 4000, &time), L"");
  // A size below 64 still gets 64 units, the terminator included.
  EXPECT_EQ(get_date_time_str(std::wstring(63, L'x').c_str(), 10, &time), std::wstring(63, L'x'));
  // With the 64-unit minimum, 63 characters plus the terminator fit and 64 do not, and a result
  // that does not fit comes back as an empty string.
  EXPECT_EQ(get_date_time_str(std::wstring(64, L'x').c_str(), 10, &time), L"");
  // A zero size is raised to 64 as well, and with no time given the year is still written.
  EXPECT_FALSE(get_date_time_str(L"%Y", 0, nullptr).empty());
}

// Start-up and shut-down run in a second process, as a real start would.
class StartupTest : public ::testing::Test {
 protected:
  // Each test gets a program folder and a data folder inside its own temporary folder.
  void SetUp() override {
    fs::create_directories(programDir());
    fs::create_directories(temp_.path() / "data");
  }

  fs::path programDir() const { return temp_.path() / "bin"; }
  // The place under XDG_DATA_HOME where the probe is expected to put the application's data.
  fs::path appRoot() const { return fs::path(getenv("XDG_DATA_HOME")) / "IKAVO Video/Zelvio"; }

  // Links the two device libraries from the staged build; without them the ids come out empty, as
  // a later test shows.
  void InstallDeviceLibraries() {
    for (const char* name : {"libTagora.so", "libDexfin.so"})
      fs::create_symlink(zl::test::StageDir() / "bin" / name, programDir() / name);
  }

  // Runs the probe on the test's program folder with any extra options appended, and parses
  // everything it prints as one JSON value. A non-zero exit fails the test, but the output is
  // still parsed.
  Json::Value Start(const std::string& extra = "") {
    const std::string command =
        std::string(ZL_PROBE_PATH) + " --program-dir='" + programDir().string() + "' " + extra;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose returns the child's wait status, which is 0 only for a normal exit with code 0.
    const int status = pipe ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << output;
    Json::Value facts;
    std::istringstream(output) >> facts;
    return facts;
  }

  // Declared before temp_, so it is built first and torn down last.
  zl::test::ScopedUserEnvironment user_;  // a fresh profile per start-up test
  zl::test::TempDir temp_;
};

TEST_F(StartupTest, FreshProfileThenSecondStart) {
  InstallDeviceLibraries();
  // --set=sys:prevAccount:someone puts in a setting that shut-down must write to varConfig.json,
  // which is checked below.
  const Json::Value first = Start("--wait-dfp --set=sys:prevAccount:someone");

  EXPECT_EQ(first["root"].asString(), appRoot().string());
  EXPECT_TRUE(fs::is_directory(appRoot() / "logs/framework"));
  EXPECT_TRUE(fs::is_directory(appRoot() / "logs/transcode"));
  EXPECT_TRUE(IsHex(first["macAddr"].asString(), 32));
  EXPECT_TRUE(IsHex(first["flashMacAddr"].asString(), 32));
  EXPECT_NE(first["macAddr"], first["flashMacAddr"]);
  EXPECT_TRUE(IsHex(first["clientId"].asString(), 32));
  // The wide and narrow client ids must agree.
  EXPECT_EQ(first["clientIdW"], first["clientId"]);
  EXPECT_TRUE(IsHex(first["dfp"].asString(), 64));
  EXPECT_EQ(first["ptid"].asString(), "01013531010000000000");
  EXPECT_EQ(first["agentType"].asInt(), 82);
  EXPECT_NE(first["startTick"].asUInt(), 0u);
  // Without server.ini every value takes its default.
  EXPECT_EQ(first["version"].asString(), "0.0.0.0");
  EXPECT_EQ(first["versionW"].asString(), "0.0.0.0");
  EXPECT_EQ(first["channelId"].asString(), "000");
  EXPECT_EQ(first["windowName"].asString(), "");

  const fs::path logFile = first["logFile"].asString();
  EXPECT_EQ(logFile.parent_path(), appRoot() / "logs/framework");
  const std::string log = ReadTextFile(logFile);
  EXPECT_NE(log.find("APP version: 0.0.0.0, channelId: 000"), std::string::npos);
  // No dxdiag.txt was written in this test, so reading the report fails and the failure is logged.
  EXPECT_NE(log.find("  fail to parse dxdiag report file"), std::string::npos);
  EXPECT_NE(log.find("Got dfp: " + first["dfp"].asString()), std::string::npos);

  // Shut-down saved the settings, defaults included.
  const std::string saved = ReadTextFile(appRoot() / "varConfig.json");
  EXPECT_NE(saved.find("\"prevAccount\" : \"someone\""), std::string::npos);
  EXPECT_NE(saved.find("\"minOnClose\" : true"), std::string::npos);

  const Json::Value second = Start();
  // The ids made on the first start are read back, not made again.
  EXPECT_EQ(second["macAddr"], first["macAddr"]);
  EXPECT_EQ(second["flashMacAddr"], first["flashMacAddr"]);
  EXPECT_EQ(second["clientId"], first["clientId"]);
}

TEST_F(StartupTest, InstallationFactsAndMissingLibraries) {
  // Values are read from the KVUploader section, and the non-ASCII window_name must come through
  // intact.
  WriteTextFile(programDir() / "server.ini",
                "[KVUploader]\nVERSION = 5.2.1.7\nchannelId=123\nwindow_name=影视上传\n");
  WriteTextFile(programDir() / "dxdiag.txt", kReport);
  const Json::Value facts = Start();
  EXPECT_EQ(facts["version"].asString(), "5.2.1.7");
  EXPECT_EQ(facts["channelId"].asString(), "123");
  EXPECT_EQ(facts["windowName"].asString(), "影视上传");
  // No device libraries: the ids are empty, start-up goes on.
  EXPECT_EQ(facts["clientId"].asString(), "");
  EXPECT_EQ(facts["dfp"].asString(), "");
  const std::string log = ReadTextFile(facts["logFile"].asString());
  // The card named is the last one listed, while DisplayMemory comes from the first card, because
  // one map holds the whole section.
  EXPECT_NE(log.find("VideoCard: Second Card, DirectX: DirectX 11, DisplayMemory: 1024 MB, "
                     "DedicatedMemory: 512 MB"),
            std::string::npos);
  EXPECT_NE(log.find("SoundDevice: Speakers"), std::string::npos);
}

TEST_F(StartupTest, DamagedFilesGiveDefaults) {
  // The explicit length of 16 keeps the leading NUL byte, which would otherwise end the string at
  // once.
  WriteTextFile(programDir() / "server.ini", std::string("\x00\xff[KVUploader\n=\n", 16));
  // A settings file that is not JSON is replaced by defaults, and those defaults, such as autoRun
  // false, are saved.
  WriteTextFile(appRoot() / "varConfig.json", "{ not json");
  const Json::Value facts = Start();
  EXPECT_EQ(facts["version"].asString(), "0.0.0.0");
  EXPECT_NE(ReadTextFile(appRoot() / "varConfig.json").find("\"autoRun\" : false"),
            std::string::npos);
}

TEST_F(StartupTest, OldLogsArePrunedBeforeTheNewOne) {
  // Twelve framework logs, days 10 to 21, and 26 transcode logs, 10 to 35, each named in its own
  // folder's style.
  for (int day = 10; day <= 21; ++day)
    WriteTextFile(
        appRoot() / "logs/framework" / ("2020-01-" + std::to_string(day) + " 08-00-00.log"), "x");
  for (int i = 10; i <= 35; ++i)
    WriteTextFile(appRoot() / "logs/transcode" / ("201901" + std::to_string(i) + "080000.log"),
                  "x");
  WriteTextFile(appRoot() / "logs/framework/keep-me.log", "x");
  Start();
  const auto count = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  EXPECT_EQ(count(appRoot() / "logs/framework"), 10 + 1 + 1);  // ten kept, the new one, keep-me
  // The transcode folder keeps 20 of its 26 logs, so six go.
  EXPECT_EQ(count(appRoot() / "logs/transcode"), 20);
  // Of the twelve dated framework logs, the two oldest go, so day 11 is gone and day 12 stays.
  EXPECT_FALSE(fs::exists(appRoot() / "logs/framework/2020-01-11 08-00-00.log"));
  EXPECT_TRUE(fs::exists(appRoot() / "logs/framework/2020-01-12 08-00-00.log"));
}

namespace {

TEST(ShutdownTest, ASecondStartInOneProcessGetsItsOwnSettings) {
  zl::test::ScopedUserEnvironment user;
  base::MessageLoopForUI loop;
  // Init creates the shared settings object, and uninit removes it.
  zl_common_init();
  ASSERT_NE(GetSharedObject<ZLPersistConfig>("ZLPersistConfig"), nullptr);
  zl_common_uninit();
  EXPECT_EQ(GetSharedObject<ZLPersistConfig>("ZLPersistConfig"), nullptr);

  // The second init must make a new object, not hand back the one the first uninit freed.
  zl_common_init();
  ZLPersistConfig* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  ASSERT_NE(config, nullptr);
  config->SetBool("sys", "minOnClose", true);  // a freed object shows under the sanitizer
  EXPECT_TRUE(config->GetBool("sys", "minOnClose", false));
  zl_common_uninit();
}

}  // namespace
