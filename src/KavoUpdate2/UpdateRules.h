// The update description (an INI file) and its staged-release rules: which
// installations take part in a release, by installed version, network
// operator, area, share of installations, hour of the day and system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavo {

inline constexpr wchar_t kStrategySection[] = L"UpdateStartegy";
inline constexpr wchar_t kSetupConfigSection[] = L"SETUP_CONFIG_DAT";
inline constexpr wchar_t kGrayCacheFileName[] = L"GrayUpdate.ini";
inline constexpr wchar_t kStateFileName[] = L"KavoUpdate.ini";

// The leading decimal number of `text` (blanks and a sign allowed), 0 when
// there is none; saturated to the range of int.
int WToI(std::wstring_view text);

// "a.b.c.d" as a*255^3 + b*255^2 + c*255 + d (wrapping in 32 bits); any text
// that is not four non-empty parts gives 0.
uint32_t VersionNumber(std::wstring_view version);

// What the rules need to know about this machine and moment.
struct RuleEnvironment {
  std::function<int()> local_hour;           // 0 to 23
  std::function<int()> random15;             // a fresh draw of 0 to 32767
  std::wstring system_name;                  // as CurrentSystemName() gives it
  std::function<std::string()> ip_location;  // the location answer; empty when none
};

// The real clock, the C library's generator seeded with the time, this system.
RuleEnvironment SystemRuleEnvironment(std::function<std::string()> ip_location);

struct SetupChoice {
  std::wstring url;
  std::wstring cmd;
  std::wstring md5;
};

struct CheckOutcome {
  bool update_due = false;
  std::optional<SetupChoice> setup;  // when the deciding section names one (TYPE 1)
  // The product section's "VERSION" when the product section decided.
  std::wstring release_version;
  // The section that decided: the product's or a fallback ("percent_b", ...);
  // empty when none did.
  std::wstring deciding_section;
};

class UpdateInfoIni {
 public:
  // `gray_cache_path`: "GrayUpdate.ini", where the ids and the draw are kept.
  UpdateInfoIni(std::wstring path, std::wstring product, std::wstring gray_cache_path);

  const std::wstring& path() const { return path_; }

  bool VersionRangePasses(uint32_t installed) const;
  // Area, then operator; learns and keeps this installation's ids on first use.
  std::pair<bool, bool> AreaAndIspPass(const RuleEnvironment& environment) const;
  bool PercentPasses(const RuleEnvironment& environment) const;
  bool TimeSpanPasses(int hour) const;
  bool SystemPasses(std::wstring_view system_name) const;

  // Runs every test and decides, consulting the fallback releases in order
  // when a test failed. Writes nothing but the gray cache.
  CheckOutcome Evaluate(uint32_t installed, const RuleEnvironment& environment) const;

  // "SETUP_CONFIG_DAT": the chosen setup, or empty values.
  void WriteSetupConfig(const SetupChoice& setup) const;
  // The MD5 recorded there by the last check.
  std::wstring RecordedSetupMd5() const;

 private:
  std::wstring Strategy(const wchar_t* key, const std::wstring& default_value) const;
  CheckOutcome Decide(const std::wstring& section, uint32_t installed) const;

  std::wstring path_;
  std::wstring product_;
  std::wstring gray_cache_path_;
};

// "KavoUpdate.ini": "Info"/"state" and the product's "state" and "version".
bool WriteUpdaterState(const std::wstring& state_path, const std::wstring& product,
                       const CheckOutcome& outcome);

// The operator and area ids from an IP-location answer: everything before the
// first "{" is dropped and the rest read as JSON ("data"."isp_id",
// "data"."city_id"); 0 for what is missing.
std::pair<int, int> ParseIpLocation(const std::string& answer);

}  // namespace kavo
