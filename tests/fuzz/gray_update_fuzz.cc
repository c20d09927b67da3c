// "GrayUpdate.ini", where the updater keeps this installation's operator and
// area ids and its percent draw between runs: any file bytes, read by the
// staged-release rules of a fixed description that uses all three.
#include <string>

#include "KavoUpdate2/UpdateRules.h"
#include "platform/fundo/strings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kDescription[] =
    "[UpdateStartegy]\nversion=1.0.0.0-9.9.9.9\narea=1,2,3\nisp=4,5\npercent=50,7\n"
    "timespan=0-23\n[KVUploader]\nVERSION=2.0.0.0\nTYPE=1\nSETUP=http://h/s\nMD5=00\n"
    "[percent_b]\nTYPE=0\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  zl::fuzz::WriteScratchFile("update.ini", kDescription);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring gray =
      base::UTF8ToWide(zl::fuzz::WriteScratchFile("GrayUpdate.ini", zl::fuzz::AsText(data, size)));
  kavo::RuleEnvironment environment;
  environment.local_hour = [] { return 3; };
  environment.random15 = [] { return 32767; };
  environment.system_name = L"Linux";
  environment.ip_location = [] { return std::string(R"({"data":{"isp_id":4,"city_id":2}})"); };
  const kavo::UpdateInfoIni description(zl::fuzz::WideScratchPath("update.ini"), L"KVUploader",
                                        gray);
  description.AreaAndIspPass(environment);
  description.PercentPasses(environment);
  description.Evaluate(kavo::VersionNumber(L"1.2.3.4"), environment);
  return 0;
}
