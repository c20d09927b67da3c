// The INI reader: any file bytes (UTF-8, UTF-16 with BOM, damaged), looked up
// by section and key, listed, and changed by the writer.
#include <string>

#include "platform/fundo/strings.h"
#include "platform/os/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring path =
      base::UTF8ToWide(zl::fuzz::WriteScratchFile("fuzz.ini", zl::fuzz::AsText(data, size)));
  for (const std::wstring& section : os::GetPrivateProfileSectionNames(path)) {
    for (const auto& [key, value] : os::GetPrivateProfileSection(section, path)) {
      os::GetPrivateProfileString(section, key, L"", path);
      os::GetPrivateProfileInt(section, key, 0, path);
    }
  }
  os::GetPrivateProfileString(L"Info", L"version", L"", path);
  os::GetPrivateProfileInt(L"Info", L"count", -1, path);
  os::WritePrivateProfileString(L"Info", std::wstring(L"state"), std::wstring(L" 1 "), path);
  os::WritePrivateProfileString(L"Info", std::wstring(L"version"), std::nullopt, path);
  os::GetPrivateProfileString(L"Info", L"state", L"", path);
  return 0;
}
