/*
 * Implements the narrow and wide string helpers, mostly as templates in the anonymous namespace;
 * each public narrow and wide overload pair forwards to the same template, so both character
 * widths share one algorithm. Trimming, splitting, replacing and prefix checks work on string
 * views and copy only the final result. Formatting uses vsnprintf or vswprintf, first into a fixed
 * buffer and then into larger heap buffers. Integers are parsed with std::from_chars and doubles
 * with strtod_l in the C locale; wide input is checked for ASCII and narrowed first. Case handling
 * only ever touches A–Z and a–z, and the only state kept between calls is the C locale that
 * StringToDouble creates once.
 */
#include "platform/fundo/string_util.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <type_traits>

namespace base {

// The implicit terminating NUL ends std::string_view(kWhitespaceASCII), so the NUL is not itself
// treated as whitespace.
const char kWhitespaceASCII[] = " \t\n\v\f\r";
// The trailing 0 is the terminator that std::wstring_view(kWhitespaceWide) stops at; it is not a
// trim character.
const wchar_t kWhitespaceWide[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085,
                                   0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                   0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                   0x2029, 0x202F, 0x205F, 0x3000, 0};

namespace {

// Wide output grows up to this many characters before giving up.
constexpr std::size_t kMaxWideFormatLength = 32 * 1024 * 1024;

// Maps only 'A'–'Z'; every other value, including non-ASCII letters, comes back unchanged. The
// same template serves char, wchar_t and mixed-width comparisons.
template <typename Char>
Char ToLowerChar(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
Char ToUpperChar(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

// Copies the text and then rewrites it in place, one character at a time, with the given ASCII
// mapper.
template <typename Char>
std::basic_string<Char> MapCase(std::basic_string_view<Char> text, Char (*map)(Char)) {
  std::basic_string<Char> result(text);
  std::transform(result.begin(), result.end(), result.begin(), map);
  return result;
}

// Both sides are lower-cased and widened to char32_t, so a narrow and a wide view can be compared.
// Views of different lengths are unequal without a scan.
template <typename CharA, typename CharB>
bool EqualsIgnoringASCIICase(std::basic_string_view<CharA> a, std::basic_string_view<CharB> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (static_cast<char32_t>(ToLowerChar(a[i])) != static_cast<char32_t>(ToLowerChar(b[i]))) {
      return false;
    }
  }
  return true;
}

// A prefix longer than the text can never match, and that early check keeps substr within range.
// Case folding in the INSENSITIVE_ASCII mode applies only to ASCII letters.
template <typename Char>
bool StartsWithT(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix,
                 CompareCase compare) {
  if (prefix.size() > text.size()) return false;
  const auto head = text.substr(0, prefix.size());
  return compare == CompareCase::SENSITIVE ? head == prefix : EqualsIgnoringASCIICase(head, prefix);
}

// Same as StartsWithT, but compares the last suffix.size() characters. An empty suffix always
// matches.
template <typename Char>
bool EndsWithT(std::basic_string_view<Char> text, std::basic_string_view<Char> suffix,
               CompareCase compare) {
  if (suffix.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  return compare == CompareCase::SENSITIVE ? tail == suffix : EqualsIgnoringASCIICase(tail, suffix);
}

// true selects SENSITIVE and false selects INSENSITIVE_ASCII, for the bool overloads.
CompareCase FromBool(bool case_sensitive) {
  return case_sensitive ? CompareCase::SENSITIVE : CompareCase::INSENSITIVE_ASCII;
}

// Finds the first and last characters that are not in trim_chars and returns the view between
// them. `trimmed` receives the ends that actually moved. If the input is made only of trim
// characters, TRIM_ALL reports TRIM_LEADING alone: begin reaches the end, so end is pulled up to
// it and no trailing cut remains.
template <typename Char>
std::basic_string_view<Char> TrimT(std::basic_string_view<Char> input,
                                   std::basic_string_view<Char> trim_chars, int positions,
                                   TrimPositions* trimmed) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  // If every character is a trim character, begin is set to the end so that the result is empty
  // rather than npos.
  if (positions & TRIM_LEADING) {
    begin = input.find_first_not_of(trim_chars);
    if (begin == std::basic_string_view<Char>::npos) begin = input.size();
  }
  // No kept character leaves end at 0. Otherwise end sits one past the last kept character; for
  // example, "ab  " gives last 1 and end 2.
  if (positions & TRIM_TRAILING) {
    const std::size_t last = input.find_last_not_of(trim_chars);
    end = last == std::basic_string_view<Char>::npos ? 0 : last + 1;
  }
  // Only an all-trim input with TRIM_ALL can make end fall below begin, and clamping stops end -
  // begin from underflowing.
  if (end < begin) end = begin;
  int result = TRIM_NONE;
  if (begin > 0) result |= TRIM_LEADING;
  // A trailing cut is reported only when end moved off input.size(). For an all-blank input under
  // TRIM_ALL, end equals size, so none is reported.
  if (end < input.size()) result |= TRIM_TRAILING;
  if (trimmed) *trimmed = static_cast<TrimPositions>(result);
  return input.substr(begin, end - begin);
}

// Each search resumes just past the text that was inserted, so replacements are never rescanned.
// For example, "aaa" with find "a" and replace_with "aa" gives "aaaaaa" in three steps, at
// positions 0, 2 and 4. An empty `find` is rejected because it would match at every position
// forever.
template <typename Char>
void ReplaceT(std::basic_string<Char>* text, std::size_t start_offset,
              std::basic_string_view<Char> find, std::basic_string_view<Char> replace_with,
              bool first_only) {
  if (find.empty()) return;
  for (std::size_t pos = text->find(find, start_offset); pos != std::basic_string<Char>::npos;
       pos = text->find(find, pos + replace_with.size())) {
    text->replace(pos, find.size(), replace_with);
    if (first_only) return;
  }
}

// Cuts the input at every character found in `separators`, optionally trims each piece, and drops
// empty pieces only under SPLIT_WANT_NONEMPTY.
template <typename Char>
std::vector<std::basic_string<Char>> SplitT(std::basic_string_view<Char> input,
                                            std::basic_string_view<Char> separators,
                                            std::basic_string_view<Char> whitespace,
                                            WhitespaceHandling whitespace_handling,
                                            SplitResult result_type) {
  std::vector<std::basic_string<Char>> result;
  if (input.empty()) return result;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = input.find_first_of(separators, start);
    // With no more separators the count is npos, so substr takes the rest of the input.
    auto piece = input.substr(start, end == std::basic_string_view<Char>::npos ? end : end - start);
    if (whitespace_handling == TRIM_WHITESPACE) piece = TrimT(piece, whitespace, TRIM_ALL, nullptr);
    // With SPLIT_WANT_ALL, adjacent or trailing separators yield empty pieces. For example,
    // "a,,b," split at ',' gives "a", "", "b", "".
    if (result_type == SPLIT_WANT_ALL || !piece.empty()) result.emplace_back(piece);
    if (end == std::basic_string_view<Char>::npos) break;
    // A separator at the very end makes start equal to input.size(). The next pass then gets npos
    // and an empty final piece, which ends the loop.
    start = end + 1;
  }
  return result;
}

// The separator goes only between parts. No parts give an empty string, and a single part is
// returned as is.
template <typename Char>
std::basic_string<Char> JoinT(const std::vector<std::basic_string<Char>>& parts,
                              std::basic_string_view<Char> separator) {
  std::basic_string<Char> result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += separator;
    result += parts[i];
  }
  return result;
}

bool IsASCIISpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whole text must be an optional '+' or '-' followed by decimal digits. Leading ASCII blanks
// are skipped so that a value can still be reported, but they make the result false. On failure
// *out holds a best effort: the clamped limit on overflow, the digits read before trailing junk,
// or 0.
template <typename T>
bool ParseInteger(std::string_view text, T* out) {
  std::size_t start = 0;
  while (start < text.size() && IsASCIISpace(text[start])) ++start;
  // Parsing continues past leading blanks, but `valid` already records that the text was not
  // clean.
  bool valid = start == 0;
  text.remove_prefix(start);
  // std::from_chars rejects a leading '+', so it is dropped when a digit follows. "++1" and "+"
  // stay as they are and fail to parse.
  if (text.size() >= 2 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow clamps toward the sign. For example, "-99999999999" for int gives INT_MIN and any
  // positive overflow gives the maximum. For unsigned types, "-5" fails with invalid_argument
  // instead and yields 0.
  if (error == std::errc::result_out_of_range) {
    *out = (!text.empty() && text[0] == '-') ? std::numeric_limits<T>::min()
                                             : std::numeric_limits<T>::max();
    return false;
  }
  // Text with no leading digits, such as "" or "x1", ends up here.
  if (error != std::errc()) {
    *out = 0;
    return false;
  }
  *out = value;
  // Trailing junk keeps the parsed prefix in *out but still fails. For example, "12ab" stores 12
  // and returns false.
  return valid && end == text.data() + text.size();
}

// Wide digits are ASCII; anything else cannot be a number.
template <typename T>
bool ParseWide(std::wstring_view text, T* out, bool (*parse)(std::string_view, T*)) {
  // Any non-ASCII character means the text cannot be a number, so *out gets 0. ASCII text narrows
  // losslessly, so the wide forms follow exactly the narrow rules.
  if (!IsStringASCII(text)) {
    *out = 0;
    return false;
  }
  return parse(WideToASCII(text), out);
}

// std::to_chars writes the value without a terminator, and result.ptr marks the end of the text.
// For wide output each ASCII character is widened. For doubles, to_chars without a format gives
// the shortest text that round-trips.
template <typename Char>
std::basic_string<Char> NumberToText(auto value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::basic_string<Char>(buffer, result.ptr);
}

// Returns 0–15 for either case of hex digit and -1 for anything else, which HexStringToBytes
// treats as failure.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Formatting

void StringAppendV(std::string* out, const char* format, va_list arguments) {
  // Most results fit in this stack buffer, so they need a single formatting pass and no heap
  // allocation.
  char stack_buffer[1024];
  va_list copy;
  // A va_list can be consumed only once. Each pass formats from a fresh copy, which leaves
  // `arguments` untouched for the retry and for the caller.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(stack_buffer, sizeof(stack_buffer), format, copy);
  va_end(copy);
  // A negative result is an encoding or format error, and nothing is appended.
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof(stack_buffer)) {
    out->append(stack_buffer, static_cast<std::size_t>(length));
    return;
  }
  // vsnprintf returned the full length it needed, so one exact-size retry suffices. For example, a
  // 1500-character result gets a 1501-character buffer, including room for the NUL, and is then
  // cut back to 1500.
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  va_copy(copy, arguments);
  std::vsnprintf(buffer.data(), buffer.size(), format, copy);
  va_end(copy);
  buffer.resize(static_cast<std::size_t>(length));
  *out += buffer;
}

void StringAppendV(std::wstring* out, const wchar_t* format, va_list arguments) {
  // vswprintf does not say how much room it needs: grow until it fits.
  for (std::size_t size = 1024; size <= kMaxWideFormatLength; size *= 2) {
    // The sizes tried run 1024, 2048, … up to kMaxWideFormatLength, which is 16 attempts. If none
    // is large enough, nothing is appended.
    std::wstring buffer(size, L'\0');
    va_list copy;
    va_copy(copy, arguments);
    // Cleared so that a failure below can be told apart: either a real conversion error, or only a
    // buffer that was too small.
    errno = 0;
    const int length = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    // vswprintf returns a negative value rather than the needed length when the output does not
    // fit, so only a length below `size` counts as success.
    if (length >= 0 && static_cast<std::size_t>(length) < size) {
      out->append(buffer.data(), static_cast<std::size_t>(length));
      return;
    }
    // A real error (such as narrow text the locale cannot convert), not a
    // buffer too small.
    if (errno != 0 && errno != EOVERFLOW) return;
  }
}

std::string StringPrintV(const char* format, va_list arguments) {
  std::string result;
  StringAppendV(&result, format, arguments);
  return result;
}

std::string StringPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string result = StringPrintV(format, arguments);
  va_end(arguments);
  return result;
}

std::wstring StringPrintf(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::wstring result;
  StringAppendV(&result, format, arguments);
  va_end(arguments);
  return result;
}

void StringAppendF(std::string* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  StringAppendV(out, format, arguments);
  va_end(arguments);
}

void StringAppendF(std::wstring* out, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  StringAppendV(out, format, arguments);
  va_end(arguments);
}

// ASCII

std::wstring ASCIIToWide(std::string_view ascii) {
  std::wstring wide;
  wide.reserve(ascii.size());
  // Goes through unsigned char so that bytes 0x80–0xFF become U+0080–U+00FF instead of
  // sign-extended negative wide values.
  for (const char c : ascii) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

std::string WideToASCII(std::wstring_view wide) {
  std::string ascii;
  ascii.reserve(wide.size());
  // The unsigned cast also sends negative wchar_t values to '?' rather than letting them pass as
  // small ASCII values.
  for (const wchar_t c : wide)
    ascii += static_cast<unsigned>(c) < 0x80 ? static_cast<char>(c) : '?';
  return ascii;
}

bool IsStringASCII(std::string_view text) {
  // Empty text counts as ASCII, because all_of on an empty range is true.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsStringASCII(std::wstring_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return static_cast<unsigned>(c) < 0x80; });
}

// Trimming

TrimPositions TrimWhitespace(const std::wstring& input, TrimPositions positions,
                             std::wstring* output) {
  // TrimT returns a view into `input`. The new string is built from that view before *output is
  // assigned, which is what makes an `output` that aliases `input` work.
  TrimPositions trimmed = TRIM_NONE;
  *output = std::wstring(
      TrimT(std::wstring_view(input), std::wstring_view(kWhitespaceWide), positions, &trimmed));
  return trimmed;
}

TrimPositions TrimWhitespace(const std::string& input, TrimPositions positions,
                             std::string* output) {
  // Narrow text is treated as bytes, so only ASCII whitespace is trimmed. Multi-byte UTF-8 spaces
  // are kept.
  return TrimWhitespaceASCII(input, positions, output);
}

TrimPositions TrimWhitespaceASCII(const std::string& input, TrimPositions positions,
                                  std::string* output) {
  TrimPositions trimmed = TRIM_NONE;
  *output = std::string(
      TrimT(std::string_view(input), std::string_view(kWhitespaceASCII), positions, &trimmed));
  return trimmed;
}

std::wstring_view TrimWhitespace(std::wstring_view input, TrimPositions positions) {
  return TrimT(input, std::wstring_view(kWhitespaceWide), positions, nullptr);
}

std::string_view TrimWhitespaceASCII(std::string_view input, TrimPositions positions) {
  return TrimT(input, std::string_view(kWhitespaceASCII), positions, nullptr);
}

bool TrimString(const std::string& input, std::string_view trim_chars, std::string* output) {
  TrimPositions trimmed = TRIM_NONE;
  *output = std::string(TrimT(std::string_view(input), trim_chars, TRIM_ALL, &trimmed));
  // Always trims both ends, and reports whether either end lost characters.
  return trimmed != TRIM_NONE;
}

bool TrimString(const std::wstring& input, std::wstring_view trim_chars, std::wstring* output) {
  TrimPositions trimmed = TRIM_NONE;
  *output = std::wstring(TrimT(std::wstring_view(input), trim_chars, TRIM_ALL, &trimmed));
  return trimmed != TRIM_NONE;
}

// Case

std::string ToLowerASCII(std::string_view text) { return MapCase<char>(text, ToLowerChar<char>); }

std::wstring ToLowerASCII(std::wstring_view text) {
  return MapCase<wchar_t>(text, ToLowerChar<wchar_t>);
}

std::string ToUpperASCII(std::string_view text) { return MapCase<char>(text, ToUpperChar<char>); }

std::wstring ToUpperASCII(std::wstring_view text) {
  return MapCase<wchar_t>(text, ToUpperChar<wchar_t>);
}

bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b) {
  return EqualsIgnoringASCIICase(a, b);
}

bool EqualsCaseInsensitiveASCII(std::wstring_view a, std::wstring_view b) {
  return EqualsIgnoringASCIICase(a, b);
}

// Both sides are lower-cased before comparing, so an upper-case letter in lowercase_ascii matches
// too.
bool LowerCaseEqualsASCII(std::string_view text, std::string_view lowercase_ascii) {
  return EqualsIgnoringASCIICase(text, lowercase_ascii);
}

bool LowerCaseEqualsASCII(std::wstring_view text, std::string_view lowercase_ascii) {
  return EqualsIgnoringASCIICase(text, lowercase_ascii);
}

// Prefixes and suffixes

bool StartsWith(std::string_view text, std::string_view prefix, CompareCase compare) {
  return StartsWithT(text, prefix, compare);
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix, CompareCase compare) {
  return StartsWithT(text, prefix, compare);
}

bool EndsWith(std::string_view text, std::string_view suffix, CompareCase compare) {
  return EndsWithT(text, suffix, compare);
}

bool EndsWith(std::wstring_view text, std::wstring_view suffix, CompareCase compare) {
  return EndsWithT(text, suffix, compare);
}

// The bool form maps true to a case-sensitive comparison.
bool StartsWith(std::string_view text, std::string_view prefix, bool case_sensitive) {
  return StartsWithT(text, prefix, FromBool(case_sensitive));
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix, bool case_sensitive) {
  return StartsWithT(text, prefix, FromBool(case_sensitive));
}

bool EndsWith(std::string_view text, std::string_view suffix, bool case_sensitive) {
  return EndsWithT(text, suffix, FromBool(case_sensitive));
}

bool EndsWith(std::wstring_view text, std::wstring_view suffix, bool case_sensitive) {
  return EndsWithT(text, suffix, FromBool(case_sensitive));
}

// Replacing

void ReplaceSubstringsAfterOffset(std::string* text, std::size_t start_offset,
                                  std::string_view find, std::string_view replace_with) {
  ReplaceT(text, start_offset, find, replace_with, false);
}

void ReplaceSubstringsAfterOffset(std::wstring* text, std::size_t start_offset,
                                  std::wstring_view find, std::wstring_view replace_with) {
  ReplaceT(text, start_offset, find, replace_with, false);
}

void ReplaceFirstSubstringAfterOffset(std::string* text, std::size_t start_offset,
                                      std::string_view find, std::string_view replace_with) {
  ReplaceT(text, start_offset, find, replace_with, true);
}

void ReplaceFirstSubstringAfterOffset(std::wstring* text, std::size_t start_offset,
                                      std::wstring_view find, std::wstring_view replace_with) {
  ReplaceT(text, start_offset, find, replace_with, true);
}

// Splitting and joining

std::vector<std::string> SplitString(std::string_view input, std::string_view separators,
                                     WhitespaceHandling whitespace, SplitResult result_type) {
  return SplitT(input, separators, std::string_view(kWhitespaceASCII), whitespace, result_type);
}

std::vector<std::wstring> SplitString(std::wstring_view input, std::wstring_view separators,
                                      WhitespaceHandling whitespace, SplitResult result_type) {
  return SplitT(input, separators, std::wstring_view(kWhitespaceWide), whitespace, result_type);
}

// The separator character is wrapped in a one-character view. Pieces are trimmed and empty ones
// kept; for example, " a , ,b" gives "a", "", "b".
void SplitString(const std::string& input, char separator, std::vector<std::string>* result) {
  *result = SplitString(input, std::string_view(&separator, 1), TRIM_WHITESPACE, SPLIT_WANT_ALL);
}

void SplitString(const std::wstring& input, wchar_t separator, std::vector<std::wstring>* result) {
  *result = SplitString(input, std::wstring_view(&separator, 1), TRIM_WHITESPACE, SPLIT_WANT_ALL);
}

std::string JoinString(const std::vector<std::string>& parts, std::string_view separator) {
  return JoinT(parts, separator);
}

std::wstring JoinString(const std::vector<std::wstring>& parts, std::wstring_view separator) {
  return JoinT(parts, separator);
}

std::string JoinString(const std::vector<std::string>& parts, char separator) {
  return JoinT(parts, std::string_view(&separator, 1));
}

std::wstring JoinString(const std::vector<std::wstring>& parts, wchar_t separator) {
  return JoinT(parts, std::wstring_view(&separator, 1));
}

// Numbers

bool StringToInt(std::string_view text, int* out) { return ParseInteger(text, out); }
bool StringToInt(std::wstring_view text, int* out) {
  return ParseWide<int>(text, out, &StringToInt);
}
bool StringToUint(std::string_view text, unsigned* out) { return ParseInteger(text, out); }
bool StringToUint(std::wstring_view text, unsigned* out) {
  return ParseWide<unsigned>(text, out, &StringToUint);
}
bool StringToInt64(std::string_view text, int64_t* out) { return ParseInteger(text, out); }
bool StringToInt64(std::wstring_view text, int64_t* out) {
  return ParseWide<int64_t>(text, out, &StringToInt64);
}
bool StringToUint64(std::string_view text, uint64_t* out) { return ParseInteger(text, out); }
bool StringToUint64(std::wstring_view text, uint64_t* out) {
  return ParseWide<uint64_t>(text, out, &StringToUint64);
}
bool StringToSizeT(std::string_view text, std::size_t* out) { return ParseInteger(text, out); }

bool StringToDouble(std::string_view text, double* out) {
  *out = 0;
  // This character filter rejects blanks, "inf", "nan" and hex forms before strtod_l could accept
  // them.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
    return false;
  }
  // Created once, on the first call, so that '.' is always the decimal point whatever the process
  // locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod_l needs NUL-terminated input, and a string_view need not have a terminator.
  const std::string copy(text);
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, c_locale);
  // Partial parses and overflow to infinity both fail and leave *out at 0. "1e999" is one example,
  // and "1-2" is another: it passes the filter but stops early.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool StringToDouble(std::wstring_view text, double* out) {
  return ParseWide<double>(text, out, &StringToDouble);
}

std::string IntToString(int value) { return NumberToText<char>(value); }
std::wstring IntToWString(int value) { return NumberToText<wchar_t>(value); }
std::string UintToString(unsigned value) { return NumberToText<char>(value); }
std::wstring UintToWString(unsigned value) { return NumberToText<wchar_t>(value); }
std::string Int64ToString(int64_t value) { return NumberToText<char>(value); }
std::wstring Int64ToWString(int64_t value) { return NumberToText<wchar_t>(value); }
std::string Uint64ToString(uint64_t value) { return NumberToText<char>(value); }
std::wstring Uint64ToWString(uint64_t value) { return NumberToText<wchar_t>(value); }
std::string SizeTToString(std::size_t value) { return NumberToText<char>(value); }
std::string DoubleToString(double value) { return NumberToText<char>(value); }

// Hex

std::string HexEncode(const void* bytes, std::size_t size) {
  // Each byte becomes two upper-case digits, high nibble first. For example, 0x3F gives "3F".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::string hex(size * 2, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    hex[2 * i] = kDigits[data[i] >> 4];
    hex[2 * i + 1] = kDigits[data[i] & 0x0F];
  }
  return hex;
}

std::string HexEncode(std::string_view bytes) { return HexEncode(bytes.data(), bytes.size()); }

bool HexStringToBytes(std::string_view input, std::vector<uint8_t>* output) {
  // Odd-length input cannot form whole bytes and is rejected before any work is done.
  if (input.size() % 2 != 0) return false;
  // Bytes are collected into a local vector so that *output is replaced only once the whole input
  // has decoded.
  std::vector<uint8_t> bytes;
  bytes.reserve(input.size() / 2);
  for (std::size_t i = 0; i < input.size(); i += 2) {
    const int high = HexDigitValue(input[i]);
    const int low = HexDigitValue(input[i + 1]);
    if (high < 0 || low < 0) return false;
    // Combines the two nibbles, high first. For example, "3f" gives 3 * 16 + 15 = 63.
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  *output = std::move(bytes);
  return true;
}

}  // namespace base
