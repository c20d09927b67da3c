// Pieces of the common start-up, open to tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/os/registry.h"

namespace zl_env {

// Registry places of the two persistent device ids.
inline constexpr wchar_t kMacAddrKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Vedo\\Address";
inline constexpr wchar_t kMacAddrValue[] = L"MacAddr";
inline constexpr wchar_t kFlashMacAddrKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Vedo\\FlashAddress";
inline constexpr wchar_t kFlashMacAddrValue[] = L"FlashMacAddr";

using DxdiagReport = std::map<std::string, std::map<std::string, std::string>>;

// Reads the wanted sections of a diagnostics text report; false when the file
// cannot be opened.
bool parse_dxdiag_report(const std::wstring& path, const std::vector<std::string>& sections,
                         DxdiagReport* result);

// Deletes the oldest "*.log" files of `folder` named by a 14-digit time until
// `keep` remain; other files are left alone.
void prune_log_files(const std::wstring& folder, std::size_t keep);

// The id stored in the registry value, made and stored first when empty.
std::wstring get_or_create_device_id(const std::wstring& keyPath, const std::wstring& valueName);

}  // namespace zl_env
