// The update description (an INI file) and its staged-release rules. The
// input holds two parts split at NUL bytes: the description and the
// IP-location answer. The gray cache starts empty each time, so the rules
// learn and write this installation's ids and draw.
#include <filesystem>
#include <string>

#include "KavoUpdate2/UpdateRules.h"
#include "platform/fundo/strings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = zl::fuzz::SplitParts(zl::fuzz::AsText(data, size), 2);
  const std::wstring path = base::UTF8ToWide(zl::fuzz::WriteScratchFile("update.ini", parts[0]));
  const std::wstring gray = zl::fuzz::WideScratchPath("GrayUpdate.ini");
  std::filesystem::remove(zl::fuzz::ScratchDir() + "/GrayUpdate.ini");
  const std::string location(parts[1]);
  kavo::ParseIpLocation(location);
  kavo::RuleEnvironment environment;
  environment.local_hour = [] { return 13; };
  environment.random15 = [] { return 12345; };
  environment.system_name = L"Linux";
  environment.ip_location = [&location] { return location; };
  const kavo::UpdateInfoIni description(path, L"KVUploader", gray);
  const kavo::CheckOutcome outcome =
      description.Evaluate(kavo::VersionNumber(L"1.2.3.4"), environment);
  if (outcome.setup) description.WriteSetupConfig(*outcome.setup);
  description.RecordedSetupMd5();
  kavo::WriteUpdaterState(zl::fuzz::WideScratchPath("KavoUpdate.ini"), L"KVUploader", outcome);
  return 0;
}
