// INI files with the rules of the Windows profile functions.
//
// Section and key names compare case-insensitively; "[name]" starts a section;
// "key=value" lines are trimmed of blanks and tabs and a value in matching
// double or single quotes loses them; ";" starts a comment line; the first of
// two equal sections or keys wins. Files are UTF-8 (with or without BOM) or
// UTF-16 with BOM, with \r\n or \n line ends. A missing or unreadable file
// reads as empty.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os {

std::wstring GetPrivateProfileString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& default_value, const std::wstring& path);

// `default_value` when the key is missing; otherwise the leading decimal number
// of the value (blanks and a sign allowed, 0 when there are no digits),
// saturated to the range of int.
int GetPrivateProfileInt(const std::wstring& section, const std::wstring& key, int default_value,
                         const std::wstring& path);

// Every section name once, in file order.
std::vector<std::wstring> GetPrivateProfileSectionNames(const std::wstring& path);

// The keys and values of a section in file order (the first of equal keys).
std::vector<std::pair<std::wstring, std::wstring>> GetPrivateProfileSection(
    const std::wstring& section, const std::wstring& path);

// Sets `key` of `section` to `value`, creating the file and the section as
// needed. Without a key the whole section goes; without a value the key goes.
// Every other line stays as it was, and so do the file's encoding and mode; a
// new file is made 0600.
// A value with outer blanks or outer quotes is written in double quotes so
// that it reads back unchanged. False for names or values that cannot be
// stored (line breaks, a "=" in a key, a "]" in a section) or a failed write.
bool WritePrivateProfileString(const std::wstring& section, const std::optional<std::wstring>& key,
                               const std::optional<std::wstring>& value, const std::wstring& path);

}  // namespace os
