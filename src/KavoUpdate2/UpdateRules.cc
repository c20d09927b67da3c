/*
 * Evaluates the staged-release rules of an update description kept in an INI file and reports
 * whether an update is due and which setup to use. Evaluate runs the version-range, area and
 * operator, share, hour and system tests, and Decide then compares the deciding section's VERSION
 * with the installed version number. The area and operator ids and the share draw are kept in the
 * gray cache file, so later checks reuse them. WriteSetupConfig and WriteUpdaterState record the
 * result for the updater.
 */
#include "KavoUpdate2/UpdateRules.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "KavoUpdate2/Elevation.h"
#include "platform/fundo/logging.h"
#include "platform/os/ini_file.h"
#include "platform/os/json_util.h"

namespace kavo {

namespace {

// A section without "TYPE" does not exist.
constexpr int kMissingType = 255;

std::vector<std::wstring_view> SplitAt(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // Every separator yields a piece, so "a,,b" gives "a", "" and "b", a trailing separator adds
    // an empty last piece, and empty text gives one empty piece.
    pieces.push_back(text.substr(start, end == std::wstring_view::npos ? end : end - start));
    if (end == std::wstring_view::npos) return pieces;
    start = end + 1;
  }
}

// Splits "a-b" at its first "-"; nothing without one.
std::optional<std::pair<std::wstring_view, std::wstring_view>> SplitRange(std::wstring_view entry) {
  // Splits at the first dash only: "1-2-3" gives "1" and "2-3".
  const std::size_t dash = entry.find(L'-');
  if (dash == std::wstring_view::npos) return std::nullopt;
  return std::make_pair(entry.substr(0, dash), entry.substr(dash + 1));
}

}  // namespace

int WToI(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Stopping just past INT_MAX + 1 keeps the long long from overflowing and still lets
    // "-2147483648" reach INT_MIN after negation.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

uint32_t VersionNumber(std::wstring_view version) {
  std::vector<std::wstring_view> parts;
  // Empty parts are dropped before counting, so "1..2.3.4" is read as 1.2.3.4.
  for (std::wstring_view part : SplitAt(version, L'.')) {
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.size() != 4) return 0;
  const uint32_t weights[] = {16581375u, 65025u, 255u, 1u};
  uint32_t number = 0;
  for (std::size_t i = 0; i < 4; ++i) number += static_cast<uint32_t>(WToI(parts[i])) * weights[i];
  return number;
}

RuleEnvironment SystemRuleEnvironment(std::function<std::string()> ip_location) {
  RuleEnvironment environment;
  environment.local_hour = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour;
  };
  // The generator is seeded with the current second on every call, and only the low 15 bits are
  // returned.
  environment.random15 = [] {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return std::rand() & 0x7FFF;
  };
  environment.system_name = CurrentSystemName();
  environment.ip_location = std::move(ip_location);
  return environment;
}

UpdateInfoIni::UpdateInfoIni(std::wstring path, std::wstring product, std::wstring gray_cache_path)
    : path_(std::move(path)),
      product_(std::move(product)),
      gray_cache_path_(std::move(gray_cache_path)) {}

std::wstring UpdateInfoIni::Strategy(const wchar_t* key, const std::wstring& default_value) const {
  // An empty value counts as missing, so the default applies.
  std::wstring value = os::GetPrivateProfileString(kStrategySection, key, L"", path_);
  return value.empty() ? default_value : value;
}

bool UpdateInfoIni::VersionRangePasses(uint32_t installed) const {
  const std::wstring ranges = Strategy(L"version", L"all");
  for (std::wstring_view entry : SplitAt(ranges, L',')) {
    if (entry == L"all") return true;
    const auto range = SplitRange(entry);
    if (range && VersionNumber(range->first) <= installed &&
        installed <= VersionNumber(range->second)) {
      return true;
    }
  }
  return false;
}

std::pair<bool, bool> UpdateInfoIni::AreaAndIspPass(const RuleEnvironment& environment) const {
  int isp = 0;
  int area = 0;
  // Once ispflag is set, the cached ids are used and the location service is not asked again;
  // otherwise the ids are looked up, 0 when unknown, and cached.
  if (os::GetPrivateProfileInt(kStrategySection, L"ispflag", 0, gray_cache_path_) != 0) {
    isp = os::GetPrivateProfileInt(kStrategySection, L"isp", 0, gray_cache_path_);
    area = os::GetPrivateProfileInt(kStrategySection, L"area", 0, gray_cache_path_);
  } else {
    std::tie(isp, area) =
        ParseIpLocation(environment.ip_location ? environment.ip_location() : std::string());
    os::WritePrivateProfileString(kStrategySection, L"isp", std::to_wstring(isp), gray_cache_path_);
    os::WritePrivateProfileString(kStrategySection, L"area", std::to_wstring(area),
                                  gray_cache_path_);
    os::WritePrivateProfileString(kStrategySection, L"ispflag", L"1", gray_cache_path_);
  }
  // An id passes only on an exact text match with its decimal form, so area 12 matches "3,12" but
  // not "012".
  const auto listed = [this](const wchar_t* key, int id) {
    const std::wstring list = os::GetPrivateProfileString(kStrategySection, key, L"", path_);
    if (list.empty()) return true;  // every installation takes part
    const std::wstring own = std::to_wstring(id);
    for (std::wstring_view entry : SplitAt(list, L',')) {
      if (entry == own) return true;
    }
    return false;
  };
  return {listed(L"area", area), listed(L"isp", isp)};
}

bool UpdateInfoIni::PercentPasses(const RuleEnvironment& environment) const {
  // The value is "share,mark"; the default "100,0" passes every installation, because draws run
  // from 1 to 100.
  const std::wstring percent = Strategy(L"percent", L"100,0");
  const std::size_t comma = percent.find(L',');
  if (comma == std::wstring::npos) {
    LOG(INFO) << "malformed percent " << percent;
    return false;
  }
  const int share = WToI(std::wstring_view(percent).substr(0, comma));
  const int draw_mark = WToI(std::wstring_view(percent).substr(comma + 1));

  int draw = 0;
  // A cached draw is reused only while randflag equals the mark, so changing the mark forces a new
  // draw for every installation.
  if (os::GetPrivateProfileInt(kStrategySection, L"randflag", -1, gray_cache_path_) == draw_mark) {
    draw = os::GetPrivateProfileInt(kStrategySection, L"rand", 0, gray_cache_path_);
  } else {
    const int random = environment.random15() & 0x7FFF;
    // Maps 0..32767 onto 1..100: random 0 gives 1, 16384 gives 51 and 32767 gives 100, so with
    // "30,5" a draw of 51 fails.
    draw = 1 + static_cast<int>((100.0 * random) / 32768.0);
    os::WritePrivateProfileString(kStrategySection, L"rand", std::to_wstring(draw),
                                  gray_cache_path_);
    os::WritePrivateProfileString(kStrategySection, L"randflag", std::to_wstring(draw_mark),
                                  gray_cache_path_);
  }
  return draw <= share;
}

bool UpdateInfoIni::TimeSpanPasses(int hour) const {
  const std::wstring spans = Strategy(L"timespan", L"0-23");
  for (std::wstring_view entry : SplitAt(spans, L',')) {
    const auto range = SplitRange(entry);
    // Both ends are exclusive: the span "8-20" passes hours 9 through 19.
    if (range && WToI(range->first) < hour && hour < WToI(range->second)) return true;
  }
  return false;
}

bool UpdateInfoIni::SystemPasses(std::wstring_view system_name) const {
  const int mask = os::GetPrivateProfileInt(kStrategySection, L"os", 0, path_);
  // A mask of 0, or none at all, lets every system pass; otherwise the system's bit must be set.
  return mask == 0 || (mask & SystemMaskBit(system_name)) != 0;
}

CheckOutcome UpdateInfoIni::Decide(const std::wstring& section, uint32_t installed) const {
  CheckOutcome outcome;
  outcome.deciding_section = section;
  const std::wstring version = os::GetPrivateProfileString(section, L"VERSION", L"", path_);
  // A missing VERSION reads as 0 and so never makes an update due; the deciding section is
  // recorded either way.
  if (VersionNumber(version) <= installed) return outcome;
  outcome.update_due = true;
  if (section == product_) outcome.release_version = version;
  // Only TYPE 1 gives a setup; other types make an update due without one.
  if (os::GetPrivateProfileInt(section, L"TYPE", 0, path_) == 1) {
    outcome.setup = SetupChoice{os::GetPrivateProfileString(section, L"SETUP", L"", path_),
                                os::GetPrivateProfileString(section, L"CMD", L"", path_),
                                os::GetPrivateProfileString(section, L"MD5", L"", path_)};
  }
  return outcome;
}

CheckOutcome UpdateInfoIni::Evaluate(uint32_t installed, const RuleEnvironment& environment) const {
  // Every test runs before the decision, so the gray cache is filled even when an earlier test has
  // already failed.
  const bool version_ok = VersionRangePasses(installed);
  const auto [area_ok, isp_ok] = AreaAndIspPass(environment);
  const bool percent_ok = PercentPasses(environment);
  const bool time_ok = TimeSpanPasses(environment.local_hour());
  const bool system_ok = SystemPasses(environment.system_name);
  if (area_ok && isp_ok && percent_ok && time_ok && system_ok && version_ok)
    return Decide(product_, installed);

  // Time and system failures have no fallback; the other tests are tried in this order, with "_w"
  // when the test passed and "_b" when it failed, so a failed share test looks for "percent_b",
  // then "isp_w" if the operator test passed.
  const std::pair<const wchar_t*, bool> fallbacks[] = {
      {L"percent", percent_ok}, {L"isp", isp_ok}, {L"area", area_ok}, {L"version", version_ok}};
  for (const auto& [name, passed] : fallbacks) {
    const std::wstring section = std::wstring(name) + (passed ? L"_w" : L"_b");
    // A section counts only when it has a TYPE, and the first such section decides.
    if (os::GetPrivateProfileInt(section, L"TYPE", kMissingType, path_) == kMissingType) continue;
    LOG(INFO) << "in " << section;
    return Decide(section, installed);
  }
  return {};
}

void UpdateInfoIni::WriteSetupConfig(const SetupChoice& setup) const {
  os::WritePrivateProfileString(kSetupConfigSection, L"setup_url", setup.url, path_);
  os::WritePrivateProfileString(kSetupConfigSection, L"setup_cmd", setup.cmd, path_);
  os::WritePrivateProfileString(kSetupConfigSection, L"setup_md5", setup.md5, path_);
}

std::wstring UpdateInfoIni::RecordedSetupMd5() const {
  return os::GetPrivateProfileString(kSetupConfigSection, L"setup_md5", L"", path_);
}

bool WriteUpdaterState(const std::wstring& state_path, const std::wstring& product,
                       const CheckOutcome& outcome) {
  // STATE_OLD carries the product section's version, which a fallback decision leaves empty.
  const std::wstring state = outcome.update_due ? L"STATE_OLD" : L"STATE_NEW";
  const std::wstring version = outcome.update_due ? outcome.release_version : std::wstring();
  // Writing stops at the first failed write.
  return os::WritePrivateProfileString(L"Info", L"state", state, state_path) &&
         os::WritePrivateProfileString(product, L"state", state, state_path) &&
         os::WritePrivateProfileString(product, L"version", version, state_path);
}

std::pair<int, int> ParseIpLocation(const std::string& answer) {
  // Text before the first brace is skipped; no brace, bad JSON or a non-object answer gives 0 for
  // both ids.
  const std::size_t brace = answer.find('{');
  if (brace == std::string::npos) return {0, 0};
  Json::Value root;
  if (!os::ParseJson(std::string_view(answer).substr(brace), &root) || !root.isObject())
    return {0, 0};
  const Json::Value& data = os::JsonMember(root, "data");
  return {os::JsonInt(os::JsonMember(data, "isp_id")).value_or(0),
          os::JsonInt(os::JsonMember(data, "city_id")).value_or(0)};
}

}  // namespace kavo
