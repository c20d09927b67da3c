/*
 * Tests the update decision rules: the four-part version number, the leading-number parse, and
 * UpdateInfoIni's checks, which read the [UpdateStartegy] section of a description file. RulesTest
 * gives the checks a RuleEnvironment whose hour, random draw, system name and location answer come
 * from fixture fields, and it counts draws and location requests. Percent draws and location
 * results are cached in a separate gray file, and later checks reuse them. Evaluate combines the
 * rules: the product section decides when every rule passes, otherwise a fallback section picked
 * by which rules pass or fail. WriteUpdaterState and WriteSetupConfig store the results.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "KavoUpdate2/Elevation.h"
#include "KavoUpdate2/UpdateRules.h"
#include "platform/fundo/string_util.h"
#include "platform/os/ini_file.h"
#include "tests/support/test_environment.h"

namespace kavo {
namespace {

using zl::test::TempDir;
using zl::test::WriteTextFile;

TEST(VersionNumberTest, BaseTwoHundredFiftyFive) {
  EXPECT_EQ(VersionNumber(L"7.5.0.6"), 7u * 16581375u + 5u * 65025u + 6u);
  EXPECT_EQ(VersionNumber(L"0.0.1.0"), 255u);
  // Empty parts are dropped before counting.
  EXPECT_EQ(VersionNumber(L"7..5.0.6"), VersionNumber(L"7.5.0.6"));
  EXPECT_EQ(VersionNumber(L"7.5.0"), 0u);
  EXPECT_EQ(VersionNumber(L"7.5.0.6.1"), 0u);
  EXPECT_EQ(VersionNumber(L""), 0u);
  EXPECT_EQ(VersionNumber(L"a.b.c.d"), 0u);
  // Compared as 32-bit numbers: large parts wrap.
  EXPECT_EQ(VersionNumber(L"300.0.0.0"), static_cast<uint32_t>(300ull * 16581375ull));
}

// Leading spaces are skipped and reading stops at the first non-digit. Text with no leading number
// gives 0, and overflow is held at the largest int.
TEST(WToITest, LeadingNumber) {
  EXPECT_EQ(WToI(L" 42abc"), 42);
  EXPECT_EQ(WToI(L"-7"), -7);
  EXPECT_EQ(WToI(L"x1"), 0);
  EXPECT_EQ(WToI(L"99999999999"), 2147483647);
}

// The description, the gray cache and a machine whose hour, draw, system and
// location are set by the test.
class RulesTest : public ::testing::Test {
 protected:
  // info_ reads the description with KVUploader as its product section and keeps its draw and
  // location cache in the gray file.
  RulesTest()
      : description_(dir_.path() / "KVUploader_update.ini"),
        gray_(dir_.path() / "GrayUpdate.ini"),
        info_(description_.wstring(), L"KVUploader", gray_.wstring()) {
    // The lambdas read the fields when they are called, so a test can set hour_, random_ or
    // location_answer_ after construction; the counters show whether a check consulted them.
    environment_.local_hour = [this] { return hour_; };
    environment_.random15 = [this] {
      ++draws_;
      return random_;
    };
    environment_.system_name = L"Win7";
    environment_.ip_location = [this] {
      ++location_requests_;
      return location_answer_;
    };
  }

  void Describe(const std::string& text) { WriteTextFile(description_, text); }
  void Gray(const std::string& text) { WriteTextFile(gray_, text); }
  std::wstring GrayValue(const wchar_t* key) {
    // A missing key reads as empty.
    return os::GetPrivateProfileString(L"UpdateStartegy", key, L"", gray_.wstring());
  }

  TempDir dir_;
  const std::filesystem::path description_;
  const std::filesystem::path gray_;
  UpdateInfoIni info_;
  RuleEnvironment environment_;
  int hour_ = 12;
  int random_ = 0;
  int draws_ = 0;
  std::string location_answer_;
  int location_requests_ = 0;
};

struct RangeCase {
  const char* rule;
  const wchar_t* installed;
  bool passes;
};

void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << c.rule << " " << base::WideToASCII(c.installed);
}

class VersionRangeTest : public RulesTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(VersionRangeTest, Passes) {
  Describe(std::string("[UpdateStartegy]\nversion=") + GetParam().rule + "\n");
  EXPECT_EQ(info_.VersionRangePasses(VersionNumber(GetParam().installed)), GetParam().passes);
}

// Rules are comma-separated low-high ranges. "7.5.0" counts as 0, so the last range runs from 0 to
// 7.5.0.9.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRangeTest,
    ::testing::Values(RangeCase{"7.5.0.0-7.5.0.9", L"7.5.0.6", true},
                      RangeCase{"7.5.0.7-7.6.0.0", L"7.5.0.6", false},
                      RangeCase{"7.5.0.6-7.5.0.6", L"7.5.0.6", true},  // both ends included
                      RangeCase{"1.0.0.0-2.0.0.0,7.5.0.0-7.5.0.9", L"7.5.0.6", true},
                      RangeCase{"all", L"1.2.3.4", true},
                      RangeCase{"", L"1.2.3.4", true},                 // empty means "all"
                      RangeCase{"7.5.0.6", L"7.5.0.6", false},         // no "-": matches nothing
                      RangeCase{"7.5.0-7.5.0.9", L"7.5.0.6", true}));  // "7.5.0" is 0

struct HourCase {
  const char* rule;
  int hour;
  bool passes;
};

void PrintTo(const HourCase& c, std::ostream* out) { *out << c.rule << " at " << c.hour; }

class TimeSpanTest : public RulesTest, public ::testing::WithParamInterface<HourCase> {};

TEST_P(TimeSpanTest, Passes) {
  Describe(std::string("[UpdateStartegy]\ntimespan=") + GetParam().rule + "\n");
  // The hour is passed in directly, not taken from the environment; an empty rule lets hours 1
  // through 22 pass.
  EXPECT_EQ(info_.TimeSpanPasses(GetParam().hour), GetParam().passes);
}

// Both ends are excluded: "8-18" admits 9:00 to 17:59.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSpanTest,
                         ::testing::Values(HourCase{"8-18", 8, false}, HourCase{"8-18", 9, true},
                                           HourCase{"8-18", 17, true}, HourCase{"8-18", 18, false},
                                           HourCase{"", 0, false}, HourCase{"", 1, true},
                                           HourCase{"", 22, true}, HourCase{"", 23, false},
                                           HourCase{"1-3,20-23", 21, true},
                                           HourCase{"1-3,20-23", 5, false},
                                           HourCase{"12", 12, false}));

struct SystemCase {
  const char* mask;
  const wchar_t* system;
  bool passes;
};

void PrintTo(const SystemCase& c, std::ostream* out) {
  *out << c.mask << " " << base::WideToASCII(c.system);
}

class SystemTest : public RulesTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SystemTest, Passes) {
  Describe(std::string("[UpdateStartegy]\nos=") + GetParam().mask + "\n");
  EXPECT_EQ(info_.SystemPasses(GetParam().system), GetParam().passes);
}

// The mask is a set of bits. Win7 has bit 4, so 6 admits it and 8 does not, while 0 or an empty
// mask admits any system.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemTest,
    ::testing::Values(SystemCase{"6", L"Win7", true}, SystemCase{"6", L"WindowsXP", false},
                      SystemCase{"6", L"Vista", true}, SystemCase{"0", L"WindowsXP", true},
                      SystemCase{"", L"WindowsXP", true}, SystemCase{"8", L"Win7", false},
                      SystemCase{"1", L"Windows2003", true}));

TEST(SystemNameTest, ThisSystemIsCurrent) {
  // The name reported here is Win7, the same one the fixture sets.
  EXPECT_EQ(CurrentSystemName(), L"Win7");
  EXPECT_EQ(SystemMaskBit(CurrentSystemName()), 4);
}

// The gray file already holds draw 31 for mark 5, so percent=30,5 reuses it without drawing, and
// 31 lies outside 30.
TEST_F(RulesTest, PercentUsesTheStoredDrawWhileTheMarkIsTheSame) {
  Gray("[UpdateStartegy]\nrandflag=5\nrand=31\n");
  Describe("[UpdateStartegy]\npercent=30,5\n");
  EXPECT_FALSE(info_.PercentPasses(environment_));
  EXPECT_EQ(draws_, 0);

  // A new mark draws again: 0 gives 1, which is inside 30.
  Describe("[UpdateStartegy]\npercent=30,6\n");
  random_ = 0;
  EXPECT_TRUE(info_.PercentPasses(environment_));
  EXPECT_EQ(draws_, 1);
  EXPECT_EQ(GrayValue(L"rand"), L"1");
  EXPECT_EQ(GrayValue(L"randflag"), L"6");
  // The stored mark now matches 6, so no second draw is made.
  EXPECT_TRUE(info_.PercentPasses(environment_));
  EXPECT_EQ(draws_, 1);
}

TEST_F(RulesTest, PercentDrawSpansOneToHundred) {
  // Raw 16384, the middle of the 15-bit range, lands at 51 and 32767 at 100. For 0x7FFF + 5 only
  // the low 15 bits, 4, are kept, and it lands at 1.
  const std::pair<int, const wchar_t*> draws[] = {
      {0, L"1"}, {16384, L"51"}, {32767, L"100"}, {0x7FFF + 5, L"1"}};  // 15 bits only
  int mark = 0;
  for (const auto& [random, draw] : draws) {
    // A new mark on every round forces a fresh draw instead of reusing the stored one.
    Describe("[UpdateStartegy]\npercent=100," + std::to_string(++mark) + "\n");
    random_ = random;
    EXPECT_TRUE(info_.PercentPasses(environment_));
    EXPECT_EQ(GrayValue(L"rand"), draw) << random;
  }
  // The default "100,0" lets everyone in; a value without "," nobody.
  Describe("[UpdateStartegy]\npercent=\n");
  // 32767 draws 100, the highest value, and the empty default still lets it in.
  random_ = 32767;
  EXPECT_TRUE(info_.PercentPasses(environment_));
  Describe("[UpdateStartegy]\npercent=100\n");
  EXPECT_FALSE(info_.PercentPasses(environment_));
}

TEST_F(RulesTest, AreaAndOperatorLearnedOnceFromTheLocationService) {
  // The answer is wrapped in script text; the parser still finds isp_id 3 and city_id 1201 inside
  // it.
  location_answer_ = "var city = {\"code\":\"A00000\",\"data\":{\"isp_id\":3,\"city_id\":1201}};";
  Describe("[UpdateStartegy]\narea=1100,1201\nisp=4\n");
  // City 1201 is in the area list but operator 3 is not in isp=4, so the pair is (pass, fail);
  // both values are cached with ispflag 1.
  EXPECT_EQ(info_.AreaAndIspPass(environment_), std::make_pair(true, false));
  EXPECT_EQ(GrayValue(L"isp"), L"3");
  EXPECT_EQ(GrayValue(L"area"), L"1201");
  EXPECT_EQ(GrayValue(L"ispflag"), L"1");

  Describe("[UpdateStartegy]\narea=\nisp=2,3\n");
  // These checks use the cached values, so the location service is asked only once.
  EXPECT_EQ(info_.AreaAndIspPass(environment_), std::make_pair(true, true));
  EXPECT_EQ(location_requests_, 1);
}

TEST_F(RulesTest, LocationAnswersThatAreNotJsonGiveZero) {
  const std::string deep = "{\"data\":" + std::string(1000, '[');
  const std::string answers[] = {"",
                                 "no braces",
                                 "{not json",
                                 "{\"data\":[1]}",
                                 "x{\"data\":{\"isp_id\":\"7\",\"city_id\":8}}",
                                 deep,
                                 R"({"data":{"isp_id":18446744073709551616,"city_id":1e19}})",
                                 R"({"data":{"isp_id":2147483648,"city_id":-2147483649}})",
                                 R"({"data":{"isp_id":3.0,"city_id":true}})"};
  // Text before the brace is tolerated, but a quoted number gives 0. Nesting 1000 deep, values
  // outside int range and non-numbers also give 0, while 3.0 reads as 3.
  const std::pair<int, int> expected[] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 8},
                                          {0, 0}, {0, 0}, {0, 0}, {3, 0}};
  for (std::size_t i = 0; i < std::size(answers); ++i)
    EXPECT_EQ(ParseIpLocation(answers[i]), expected[i]) << answers[i];

  // An answer that is not JSON leaves both values at zero.
  location_answer_ = "<html>";
  Describe("[UpdateStartegy]\narea=0\nisp=1\n");
  EXPECT_EQ(info_.AreaAndIspPass(environment_), std::make_pair(true, false));
  EXPECT_EQ(GrayValue(L"ispflag"), L"1");  // kept all the same
}

// A release description whose tests all pass, except the one rule that
// `broken` ("key=value") replaces.
std::string Release(const std::string& broken = "") {
  std::string text = R"([KVUploader]
VERSION=7.6.0.0
TYPE=1
SETUP=https://example.invalid/setup
CMD=/S
MD5=00112233445566778899aabbccddeeff
[UpdateStartegy]
)";
  for (const std::string rule : {"version=all", "percent=100,1", "timespan=0-24", "os=0"}) {
    // The key keeps its "=", so "percent=0,1" replaces only "percent=100,1" and not another key
    // sharing a prefix.
    const std::string key = rule.substr(0, rule.find('=') + 1);
    text += (broken.starts_with(key) ? broken : rule) + "\n";
  }
  // Rules outside the four defaults, such as isp= or area=, are appended instead.
  if (!broken.empty() && !broken.starts_with("version=") && !broken.starts_with("percent=") &&
      !broken.starts_with("timespan=") && !broken.starts_with("os="))
    text += broken + "\n";
  return text;
}
const std::string kPassing = Release();

TEST_F(RulesTest, AllPassingWithANewerReleaseNamesItsSetup) {
  Describe(kPassing);
  const CheckOutcome outcome = info_.Evaluate(VersionNumber(L"7.5.0.6"), environment_);
  EXPECT_TRUE(outcome.update_due);
  EXPECT_EQ(outcome.deciding_section, L"KVUploader");
  EXPECT_EQ(outcome.release_version, L"7.6.0.0");
  ASSERT_TRUE(outcome.setup);
  EXPECT_EQ(outcome.setup->url, L"https://example.invalid/setup");
  EXPECT_EQ(outcome.setup->cmd, L"/S");
  EXPECT_EQ(outcome.setup->md5, L"00112233445566778899aabbccddeeff");

  const std::filesystem::path state = dir_.path() / "KavoUpdate.ini";
  // The state file marks both the Info section and the product section STATE_OLD and records the
  // offered version.
  ASSERT_TRUE(WriteUpdaterState(state.wstring(), L"KVUploader", outcome));
  EXPECT_EQ(os::GetPrivateProfileString(L"Info", L"state", L"", state.wstring()), L"STATE_OLD");
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"state", L"", state.wstring()),
            L"STATE_OLD");
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"version", L"", state.wstring()),
            L"7.6.0.0");
}

TEST_F(RulesTest, SameVersionOrNoSetupType) {
  Describe(kPassing);
  CheckOutcome outcome = info_.Evaluate(VersionNumber(L"7.6.0.0"), environment_);
  EXPECT_FALSE(outcome.update_due);
  const std::filesystem::path state = dir_.path() / "KavoUpdate.ini";
  ASSERT_TRUE(WriteUpdaterState(state.wstring(), L"KVUploader", outcome));
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"state", L"", state.wstring()),
            L"STATE_NEW");
  // The default x is not returned, so the version key is present, with an empty value.
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"version", L"x", state.wstring()), L"");

  std::string other_type = kPassing;
  // With a type other than 1 the update is still due, but no setup is named.
  other_type.replace(other_type.find("TYPE=1"), 6, "TYPE=2");
  Describe(other_type);
  outcome = info_.Evaluate(VersionNumber(L"7.5.0.6"), environment_);
  EXPECT_TRUE(outcome.update_due);
  EXPECT_FALSE(outcome.setup);
}

TEST_F(RulesTest, MissingDescriptionMeansNoUpdate) {
  // No description file is written in this test.
  const CheckOutcome outcome = info_.Evaluate(VersionNumber(L"7.5.0.6"), environment_);
  EXPECT_FALSE(outcome.update_due);
  EXPECT_EQ(outcome.deciding_section, L"KVUploader");
}

struct FallbackCase {
  const char* name;
  const char* broken_rule;            // a rule that fails, or "" for none
  std::vector<const char*> sections;  // fallback sections present
  const wchar_t* deciding;            // "" when none decides
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class FallbackTest : public RulesTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, FirstExistingSectionDecides) {
  const FallbackCase& c = GetParam();
  std::string text = Release(c.broken_rule);
  for (const char* section : c.sections) {
    text += std::string("[") + section +
            "]\nTYPE=1\nVERSION=7.7.0.0\nSETUP=https://example.invalid/" + section +
            "\nMD5=ffeeddccbbaa99887766554433221100\n";
  }
  Describe(text);
  location_answer_ = "{\"data\":{\"isp_id\":3,\"city_id\":1201}}";
  hour_ = 12;
  const CheckOutcome outcome = info_.Evaluate(VersionNumber(L"7.5.0.6"), environment_);
  EXPECT_EQ(outcome.deciding_section, c.deciding);
  // An update is due exactly when some section decided.
  EXPECT_EQ(outcome.update_due, std::wstring(c.deciding).size() > 0);
  if (outcome.update_due) {
    ASSERT_TRUE(outcome.setup);
    EXPECT_EQ(outcome.setup->url, L"https://example.invalid/" + std::wstring(c.deciding));
    EXPECT_EQ(outcome.release_version, L"");  // only the product section's counts
  }
}

// Sections end in _b for a failing test and _w for a passing one, so percent_w alone cannot serve
// when percentage fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackTest,
    ::testing::Values(
        FallbackCase{"PercentFails", "percent=0,1", {"percent_b"}, L"percent_b"},
        // A passing test uses its "_w" section; percentage is asked first.
        FallbackCase{"OperatorFails", "isp=9", {"percent_w", "isp_b"}, L"percent_w"},
        FallbackCase{"OperatorFailsNoPercent", "isp=9", {"isp_b", "area_w"}, L"isp_b"},
        FallbackCase{"AreaFails", "area=9", {"isp_b", "area_b"}, L"area_b"},
        FallbackCase{
            "VersionFails", "version=1.0.0.0-2.0.0.0", {"version_b", "version_w"}, L"version_b"},
        // Hour and system have no sections of their own.
        FallbackCase{"HourFails", "timespan=1-2", {"area_w"}, L"area_w"},
        FallbackCase{"SystemFailsNothingExists", "os=8", {}, L""},
        FallbackCase{"OnlyWrongSideExists", "percent=0,1", {"percent_w"}, L""}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

TEST_F(RulesTest, FallbackWithOlderVersionIsNoUpdate) {
  Describe(Release("percent=0,1") + "[percent_b]\nTYPE=1\nVERSION=7.5.0.0\n");
  const CheckOutcome outcome = info_.Evaluate(VersionNumber(L"7.5.0.6"), environment_);
  EXPECT_FALSE(outcome.update_due);
  EXPECT_EQ(outcome.deciding_section, L"percent_b");
}

TEST_F(RulesTest, SetupConfigIsRecorded) {
  Describe(kPassing);
  // The url and md5 written here are read back below.
  info_.WriteSetupConfig({L"https://h/s", L"/S", L"ABCDEF"});
  EXPECT_EQ(info_.RecordedSetupMd5(), L"ABCDEF");
  // The setup record is stored in the description file itself, under SETUP_CONFIG_DAT.
  EXPECT_EQ(os::GetPrivateProfileString(L"SETUP_CONFIG_DAT", L"setup_url", L"", info_.path()),
            L"https://h/s");
  // The description itself is left as it was.
  EXPECT_EQ(os::GetPrivateProfileString(L"KVUploader", L"VERSION", L"", info_.path()), L"7.6.0.0");
}

}  // namespace
}  // namespace kavo
