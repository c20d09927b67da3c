// String helpers for narrow (UTF-8 / ASCII) and wide (UTF-32) text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// printf-style formatting. The wide forms use vswprintf: "%ls" takes a wide
// string, "%s" a narrow one (converted by the C library's locale, so keep
// those ASCII). A wide format the C library rejects gives an empty result.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring StringPrintf(const wchar_t* format, ...);
std::string StringPrintV(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));
void StringAppendF(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void StringAppendF(std::wstring* out, const wchar_t* format, ...);
void StringAppendV(std::string* out, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
void StringAppendV(std::wstring* out, const wchar_t* format, va_list arguments);

// ASCII text as wide; wide text as ASCII (other characters become '?').
std::wstring ASCIIToWide(std::string_view ascii);
std::string WideToASCII(std::wstring_view wide);
bool IsStringASCII(std::string_view text);
bool IsStringASCII(std::wstring_view text);

// Whitespace: ASCII blanks for narrow text, Unicode white space for wide text.
enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};
extern const char kWhitespaceASCII[];
extern const wchar_t kWhitespaceWide[];

// Return the ends where something was trimmed. `output` may alias `input`.
TrimPositions TrimWhitespace(const std::wstring& input, TrimPositions positions,
                             std::wstring* output);
TrimPositions TrimWhitespace(const std::string& input, TrimPositions positions,
                             std::string* output);
TrimPositions TrimWhitespaceASCII(const std::string& input, TrimPositions positions,
                                  std::string* output);
std::wstring_view TrimWhitespace(std::wstring_view input, TrimPositions positions);
std::string_view TrimWhitespaceASCII(std::string_view input, TrimPositions positions);
// Trims any of `trim_chars` from both ends; true when something was removed.
bool TrimString(const std::string& input, std::string_view trim_chars, std::string* output);
bool TrimString(const std::wstring& input, std::wstring_view trim_chars, std::wstring* output);

// ASCII case mapping; other characters are left alone.
std::string ToLowerASCII(std::string_view text);
std::wstring ToLowerASCII(std::wstring_view text);
std::string ToUpperASCII(std::string_view text);
std::wstring ToUpperASCII(std::wstring_view text);
inline std::string StringToLowerASCII(const std::string& text) { return ToLowerASCII(text); }
inline std::wstring StringToLowerASCII(const std::wstring& text) { return ToLowerASCII(text); }
inline std::string StringToUpperASCII(const std::string& text) { return ToUpperASCII(text); }
inline std::wstring StringToUpperASCII(const std::wstring& text) { return ToUpperASCII(text); }
bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b);
bool EqualsCaseInsensitiveASCII(std::wstring_view a, std::wstring_view b);
// True when `text` lower-cased equals `lowercase_ascii` (which must be lower case).
bool LowerCaseEqualsASCII(std::string_view text, std::string_view lowercase_ascii);
bool LowerCaseEqualsASCII(std::wstring_view text, std::string_view lowercase_ascii);

enum class CompareCase { SENSITIVE, INSENSITIVE_ASCII };
bool StartsWith(std::string_view text, std::string_view prefix,
                CompareCase compare = CompareCase::SENSITIVE);
bool StartsWith(std::wstring_view text, std::wstring_view prefix,
                CompareCase compare = CompareCase::SENSITIVE);
bool EndsWith(std::string_view text, std::string_view suffix,
              CompareCase compare = CompareCase::SENSITIVE);
bool EndsWith(std::wstring_view text, std::wstring_view suffix,
              CompareCase compare = CompareCase::SENSITIVE);
// Older forms taking "case sensitive" as a bool.
bool StartsWith(std::string_view text, std::string_view prefix, bool case_sensitive);
bool StartsWith(std::wstring_view text, std::wstring_view prefix, bool case_sensitive);
bool EndsWith(std::string_view text, std::string_view suffix, bool case_sensitive);
bool EndsWith(std::wstring_view text, std::wstring_view suffix, bool case_sensitive);
inline bool StartsWithASCII(std::string_view text, std::string_view prefix, bool case_sensitive) {
  return StartsWith(text, prefix, case_sensitive);
}

// Replaces every (or the first) occurrence of `find` at or after `start_offset`.
// An empty `find` replaces nothing.
void ReplaceSubstringsAfterOffset(std::string* text, std::size_t start_offset,
                                  std::string_view find, std::string_view replace_with);
void ReplaceSubstringsAfterOffset(std::wstring* text, std::size_t start_offset,
                                  std::wstring_view find, std::wstring_view replace_with);
void ReplaceFirstSubstringAfterOffset(std::string* text, std::size_t start_offset,
                                      std::string_view find, std::string_view replace_with);
void ReplaceFirstSubstringAfterOffset(std::wstring* text, std::size_t start_offset,
                                      std::wstring_view find, std::wstring_view replace_with);

enum WhitespaceHandling { KEEP_WHITESPACE, TRIM_WHITESPACE };
enum SplitResult { SPLIT_WANT_ALL, SPLIT_WANT_NONEMPTY };
// Splits at any of `separators`. Empty input gives no pieces.
std::vector<std::string> SplitString(std::string_view input, std::string_view separators,
                                     WhitespaceHandling whitespace, SplitResult result_type);
std::vector<std::wstring> SplitString(std::wstring_view input, std::wstring_view separators,
                                      WhitespaceHandling whitespace, SplitResult result_type);
// Older form: splits at `separator`, trims each piece, keeps empty pieces.
void SplitString(const std::string& input, char separator, std::vector<std::string>* result);
void SplitString(const std::wstring& input, wchar_t separator, std::vector<std::wstring>* result);

std::string JoinString(const std::vector<std::string>& parts, std::string_view separator);
std::wstring JoinString(const std::vector<std::wstring>& parts, std::wstring_view separator);
std::string JoinString(const std::vector<std::string>& parts, char separator);
std::wstring JoinString(const std::vector<std::wstring>& parts, wchar_t separator);

// The whole text must be a decimal number (an optional sign, no blanks). On
// failure `out` still gets a best effort: the value clamped on overflow, the
// number found before any junk, else 0.
bool StringToInt(std::string_view text, int* out);
bool StringToInt(std::wstring_view text, int* out);
bool StringToUint(std::string_view text, unsigned* out);
bool StringToUint(std::wstring_view text, unsigned* out);
bool StringToInt64(std::string_view text, int64_t* out);
bool StringToInt64(std::wstring_view text, int64_t* out);
bool StringToUint64(std::string_view text, uint64_t* out);
bool StringToUint64(std::wstring_view text, uint64_t* out);
bool StringToSizeT(std::string_view text, std::size_t* out);
// Decimal notation only (no "inf", "nan" or hex); must be finite.
bool StringToDouble(std::string_view text, double* out);
bool StringToDouble(std::wstring_view text, double* out);

std::string IntToString(int value);
std::wstring IntToWString(int value);
std::string UintToString(unsigned value);
std::wstring UintToWString(unsigned value);
std::string Int64ToString(int64_t value);
std::wstring Int64ToWString(int64_t value);
std::string Uint64ToString(uint64_t value);
std::wstring Uint64ToWString(uint64_t value);
std::string SizeTToString(std::size_t value);
// The shortest text that reads back as the same double.
std::string DoubleToString(double value);

// Upper-case hex of the bytes.
std::string HexEncode(const void* bytes, std::size_t size);
std::string HexEncode(std::string_view bytes);
// Two hex digits (either case) per byte; false for odd length or junk, leaving
// `output` unchanged.
bool HexStringToBytes(std::string_view input, std::vector<uint8_t>* output);

}  // namespace base
