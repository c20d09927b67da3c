// The settings files and the registry store. The input holds three parts
// split at NUL bytes: "fixedConfig.json", "varConfig.json" and the store
// file "registry.json". Each is read, looked up by the keys the client uses,
// changed and written back.
#include <memory>
#include <string>

#include "ZLUtils/PersistConfig.h"
#include "platform/fundo/strings.h"
#include "platform/os/registry.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Section and key pairs looked up as strings in the fixed file only.
constexpr const char* kFixedStrings[][2] = {
    {"service", "AccountService"}, {"service", "OpenPlatform"}, {"service", "UploadService"},
    {"openPlatform", "clientId"},  {"sign", "privilegeKey"},
};
constexpr const char* kFixedNumbers[][2] = {{"upload", "blockParallel"}, {"upload", "blockSizeMB"}};
// Each user key is read as a bool, a number and a string, so a value of any JSON type meets all
// three getters; "user" "n" is also the key set at the end.
constexpr const char* kUserKeys[][2] = {
    {"sys", "autoRun"}, {"sys", "minOnClose"}, {"sys", "shutdownOnAllComplete"}, {"user", "n"}};
// The first two name the device and client values with different separators and letter case; "a"
// is also the key the DWORD write uses.
constexpr const wchar_t* kRegistryValues[][2] = {
    {L"Software\\IKAVO Video\\Zelvio", L"DeviceId"},
    {L"Software/ikavo video/zelvio", L"ClientId"},
    {L"a", L"b"},
};

// A fresh settings object on each call reads both files anew.
void ReadSettings(const std::wstring& fixed, const std::wstring& user) {
  const std::unique_ptr<ZLPersistConfig> config(create_persist_config(fixed, user));
  for (const auto& [section, key] : kFixedStrings) config->GetFixedString(section, key);
  for (const auto& [section, key] : kFixedNumbers) config->GetFixedInt64(section, key);
  for (const auto& [section, key] : kUserKeys) {
    config->GetBool(section, key, false);
    config->GetInt64(section, key, -1);
    config->GetString(section, key, "");
  }
  config->SetInt64("user", "n", 1);
  config->SetString("sys", "s", "x");
}

// Each value is read both as a string and as a DWORD, so a stored value of either kind also meets
// the other reader.
void ReadRegistry() {
  for (const auto& [key, name] : kRegistryValues) {
    std::wstring text;
    uint32_t number = 0;
    os::RegistryReadString(os::RegistryRoot::CurrentUser, key, name, &text);
    os::RegistryReadDword(os::RegistryRoot::CurrentUser, key, name, &number);
  }
  // The second call sees this write and the deletion of the first value.
  os::RegistryWriteDword(os::RegistryRoot::CurrentUser, L"a", L"n", 7);
  os::RegistryDeleteValue(os::RegistryRoot::CurrentUser, kRegistryValues[0][0],
                          kRegistryValues[0][1]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = zl::fuzz::SplitParts(zl::fuzz::AsText(data, size), 3);
  const std::string fixed = zl::fuzz::WriteScratchFile("fixedConfig.json", parts[0]);
  const std::string user = zl::fuzz::WriteScratchFile("varConfig.json", parts[1]);
  const std::string store = zl::fuzz::WriteScratchFile("registry.json", parts[2]);
  ReadSettings(base::UTF8ToWide(fixed), base::UTF8ToWide(user));
  // What the settings object wrote is read again.
  ReadSettings(base::UTF8ToWide(fixed), base::UTF8ToWide(user));
  // The CurrentUser root is pointed at the scratch store before any lookup, so every read and
  // write below goes to that file.
  os::SetRegistryStoreForTesting(os::RegistryRoot::CurrentUser, base::UTF8ToWide(store));
  ReadRegistry();
  ReadRegistry();
  // Removed so that the next input starts with no files left from this one.
  zl::fuzz::ClearScratchFiles();
  return 0;
}
