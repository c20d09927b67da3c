// Starts the common environment once, as the host does, prints what the
// shared records hold as JSON, and shuts it down again.
//   zlutils_probe --program-dir=DIR [--wait-dfp] [--set=SECTION:KEY:VALUE]
#include <json/json.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "tests/support/wait.h"

namespace {

// Gives what follows `name` when `argument` starts with it, else empty. rfind at position 0 acts
// as a prefix test. As a result, an option with an empty value is treated as absent.
std::string OptionValue(const std::string& argument, const std::string& name) {
  return argument.rfind(name, 0) == 0 ? argument.substr(name.size()) : std::string();
}

}  // namespace

// Options are read in order, so a later --program-dir= or --set= replaces an earlier one. The
// program folder is applied before zl_common_init runs.
int main(int argc, char** argv) {
  bool waitDfp = false;
  std::string setting;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (const auto dir = OptionValue(argument, "--program-dir="); !dir.empty())
      os::SetProgramDirForTesting(base::UTF8ToWide(dir));
    if (const auto value = OptionValue(argument, "--set="); !value.empty()) setting = value;
    if (argument == "--wait-dfp") waitDfp = true;
  }

  zl_common_init();
  auto* fixed = GetSharedObject<ZLFixedInfo>("ZLFixedInfo");
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  // Exits with 2 when any of the three shared objects is missing after initialisation. This lets a
  // caller tell a failed setup from a normal run.
  if (!fixed || !config || !getShareDataManager()->Get("ZLPassportInfo")) return 2;

  if (waitDfp) {
    // The dfp may still be empty when zl_common_init returns, so this waits until it is filled in.
    zl::test::WaitUntil([&] { return !fixed->GetDfp().empty(); });
  }
  // Splits at the first two colons, so the value may hold colons: "a:b:c:d" writes key b in
  // section a as "c:d". With fewer than two colons nothing is written. With no setting at all,
  // find gives npos, first + 1 wraps to 0, and the second find on the empty text is npos too.
  if (const auto first = setting.find(':'), second = setting.find(':', first + 1);
      second != std::string::npos) {
    config->SetString(setting.substr(0, first).c_str(),
                      setting.substr(first + 1, second - first - 1).c_str(),
                      setting.substr(second + 1).c_str());
  }

  Json::Value facts;
  facts["root"] = base::WideToUTF8(get_app_data_root_path());
  facts["logFile"] = logging::GetLogFileFullPath();
  facts["dfp"] = fixed->GetDfp();
  facts["clientId"] = fixed->clientId;
  facts["clientIdW"] = base::WideToUTF8(fixed->clientIdW);
  facts["version"] = fixed->version;
  facts["versionW"] = base::WideToUTF8(fixed->versionW);
  facts["channelId"] = fixed->channelId;
  facts["windowName"] = base::WideToUTF8(fixed->windowName);
  facts["macAddr"] = fixed->macAddr;
  facts["flashMacAddr"] = fixed->flashMacAddr;
  facts["computerName"] = fixed->computerName;
  facts["ptid"] = fixed->ptid;
  facts["agentType"] = fixed->agentType;
  facts["startTick"] = fixed->startTick;
  Json::StreamWriterBuilder writer;
  // Empty indentation writes the JSON on one line, so each run prints exactly one line.
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, facts) << "\n";

  zl_common_uninit();
  return 0;
}
