// Text conversions between UTF-8, UTF-16 and wide (UTF-32) strings.
// Invalid input is replaced by U+FFFD; nothing throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

std::wstring UTF8ToWide(std::string_view utf8);
std::string WideToUTF8(std::wstring_view wide);
std::u16string WideToUTF16(std::wstring_view wide);
std::wstring UTF16ToWide(std::u16string_view utf16);
std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);

// The "system code page" is UTF-8 on this platform.
inline std::wstring SysNativeMBToWide(std::string_view text) { return UTF8ToWide(text); }
inline std::string SysWideToNativeMB(std::wstring_view text) { return WideToUTF8(text); }

// Number of UTF-16 code units the text takes (limits counted as on the wire).
std::size_t UTF16Length(std::wstring_view wide);

// True when every byte is a well-formed UTF-8 sequence.
bool IsStringUTF8(std::string_view text);

}  // namespace base
