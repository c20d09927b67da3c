// Registry values kept in a small JSON store file per root.
//
// Key paths and value names compare case-insensitively (ASCII letters) and
// either "\" or "/" separates key levels. The current user's store is
// ProductConfigDir() + "/registry.json" (mode 0600); writes take an exclusive
// lock beside it, so several processes may write. The machine-wide store
// "/etc/IKAVO Video/registry.json" is read-only. A damaged store reads as empty
// and is replaced at the next write.
#pragma once

#include <cstdint>
#include <string>

namespace os {

enum class RegistryRoot { CurrentUser, LocalMachine };

// True only when the value exists and holds a string.
bool RegistryReadString(RegistryRoot root, const std::wstring& key_path,
                        const std::wstring& value_name, std::wstring* data);
// True only when the value exists and holds a DWORD.
bool RegistryReadDword(RegistryRoot root, const std::wstring& key_path,
                       const std::wstring& value_name, uint32_t* data);

// Writes replace a value of either type. False for LocalMachine.
bool RegistryWriteString(RegistryRoot root, const std::wstring& key_path,
                         const std::wstring& value_name, const std::wstring& data);
bool RegistryWriteDword(RegistryRoot root, const std::wstring& key_path,
                        const std::wstring& value_name, uint32_t data);
// False when the value did not exist or the store could not be written.
bool RegistryDeleteValue(RegistryRoot root, const std::wstring& key_path,
                         const std::wstring& value_name);

// A non-empty `file` replaces the store file of `root`; empty restores.
void SetRegistryStoreForTesting(RegistryRoot root, const std::wstring& file);

}  // namespace os
