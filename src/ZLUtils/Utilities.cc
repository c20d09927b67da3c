// Formatting, file names, file MD5, escapes and the upload-tag rules.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/control.h"

namespace {

// md5_from_file reads through a buffer of this many bytes (64 KiB), so its memory use stays the
// same whatever range is hashed.
constexpr uint32_t kMd5PieceSize = 64 * 1024;

// Fixed-point text of `value`, independent of the process locale.
std::wstring FormatFixed(double value, int precision) {
  char buffer[64];
  // std::to_chars writes no terminator; result.ptr marks the end of the digits, and the text is
  // built from that range. Example: 1.5 with precision 1 gives "1.5".
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
  return std::wstring(buffer, result.ptr);
}

// Two digits at least, like "%02llu".
std::wstring TwoDigits(uint64_t value) {
  std::wstring text = std::to_wstring(value);
  // Example: 5 becomes "05", while values of three digits or more, such as 123, are left as they
  // are.
  if (text.size() < 2) text.insert(0, 2 - text.size(), L'0');
  return text;
}

// The size in the largest unit it reaches, or an empty text below 1025 bytes.
std::wstring FormatScaled(uint64_t bytes, int gigaPrecision, const wchar_t* suffix) {
  // Units are powers of 1024. Example: 1610612736 bytes shifted right by 30 is nonzero and gives
  // 1.5 with gigaPrecision 3, so "1.500GB". 1536 bytes reaches neither shift and gives "1.5KB".
  if (bytes >> 30) {
    return FormatFixed(static_cast<double>(bytes) / (1ull << 30), gigaPrecision) + L"GB" + suffix;
  }
  if (bytes >> 20)
    return FormatFixed(static_cast<double>(bytes) / (1ull << 20), 1) + L"MB" + suffix;
  if (bytes > 1024) return FormatFixed(static_cast<double>(bytes) / 1024, 1) + L"KB" + suffix;
  return {};
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Precondition: c passed IsHexDigit; any other character falls through to the last line.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Accepts code points 0x4E00 to 0x9FA5 inclusive plus ASCII letters and digits; blanks,
// punctuation and anything else count as invalid.
bool IsValidTagChar(wchar_t c) {
  return (c >= 0x4E00 && c <= 0x9FA5) || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
         (c >= L'0' && c <= L'9');
}

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Returns 0 for a null or empty path, a path stat cannot reach, and anything that is not a regular
// file, such as a folder or FIFO. A result of 0 therefore does not tell an empty file from a
// failure.
uint64_t get_file_size(const wchar_t* path) {
  if (!path || !*path) return 0;
  struct stat status {};
  if (::stat(base::WideToUTF8(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

std::wstring get_file_size_str(uint64_t bytes) {
  std::wstring text = FormatScaled(bytes, 3, L"");
  // At 1024 bytes or less the scaled text is empty, so plain bytes are shown: 1024 gives "1024B".
  return text.empty() ? std::to_wstring(bytes) + L"B" : text;
}

std::wstring get_file_size_str_by_path(const wchar_t* path) {
  return get_file_size_str(get_file_size(path));
}

std::wstring get_speed_str(uint64_t bytesPerSecond) {
  std::wstring text = FormatScaled(bytesPerSecond, 1, L"/s");
  // Speeds of 1024 bytes per second or less all show as "0KB/s"; higher speeds get one decimal, so
  // 2048 gives "2.0KB/s".
  return text.empty() ? L"0KB/s" : text;
}

// Hours are not wrapped at 24, so 90061000 ms gives "25:01:01". Minutes and seconds come from
// remainders and so stay below 60.
std::wstring get_duration_str(uint64_t milliseconds) {
  return TwoDigits(milliseconds / 3600000) + L":" + TwoDigits(milliseconds % 3600000 / 60000) +
         L":" + TwoDigits(milliseconds % 60000 / 1000);
}

std::wstring get_total_duration_str(uint64_t position, uint64_t total) {
  return get_duration_str(position) + L" / " + get_duration_str(total);
}

// Lengths are counted in UTF-16 units, not wchar_t. Example: 20 units with maxLength 10 give begin
// 6 and end min(20, 6 + 13) = 19. The 13 units in between become "...", leaving 10 units.
std::wstring get_ellipse_name(const std::wstring& name, unsigned maxLength) {
  std::u16string units = base::WideToUTF16(name);
  if (units.size() <= maxLength) return name;
  std::size_t begin = maxLength * 2ull / 3;
  std::size_t end = std::min(units.size(), begin + (units.size() - maxLength + 3));
  // Keep surrogate pairs whole: the cut may grow by a unit at either end.
  if (begin > 0 && begin < units.size() && IsLowSurrogate(units[begin])) --begin;
  // Moving end past a low surrogate drops the whole pair rather than leaving its high half behind.
  if (end < units.size() && IsLowSurrogate(units[end])) ++end;
  units.replace(begin, end - begin, u"...");
  return base::UTF16ToWide(units);
}

// Scales both sides by one factor so the aspect ratio holds. Example: 400x300 into 200x200 gives
// ratio max(2, 1.5) = 2, and the result is 200x150.
void scale_into_rect(int width, int height, int boxWidth, int boxHeight, int& outWidth,
                     int& outHeight) {
  // A picture that already fits is never enlarged, even when the box is empty.
  if (width <= boxWidth && height <= boxHeight) {
    outWidth = width;
    outHeight = height;
    return;
  }
  if (boxWidth <= 0 || boxHeight <= 0) {
    outWidth = outHeight = 0;
    return;
  }
  const double ratio =
      std::max(static_cast<double>(width) / boxWidth, static_cast<double>(height) / boxHeight);
  outWidth = static_cast<int>(width / ratio);
  outHeight = static_cast<int>(height / ratio);
  // Truncation to int can fall a pixel short of the box, so results within one pixel of it snap to
  // the box size.
  if (std::abs(outWidth - boxWidth) <= 1) outWidth = boxWidth;
  if (std::abs(outHeight - boxHeight) <= 1) outHeight = boxHeight;
}

std::wstring get_filename_by_path(const wchar_t* path) {
  if (!path) return {};
  const std::wstring text(path);
  // Searches from the end for either separator; base() of the found reverse iterator points just
  // after it. With no separator the search reaches rend, whose base() is the start, so the whole
  // text is the name. Example: "a\b/c.txt" gives "c.txt".
  const auto last = std::find_if(text.rbegin(), text.rend(), IsSeparator);
  return std::wstring(last.base(), text.end());
}

std::wstring get_filename_noext_by_path(const wchar_t* path) {
  std::wstring name = get_filename_by_path(path);
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".bashrc" gives an empty name.
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

// Hashes up to `length` bytes starting at `offset`. A zero length, a missing path or a folder give
// an empty string instead of a digest. A file shorter than the range is hashed up to its end.
std::string md5_from_file(const std::wstring& path, uint64_t offset, uint64_t length) {
  if (length == 0) return {};
  struct stat status {};
  if (::stat(base::WideToUTF8(path).c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return {};
  FileHandle file;
  if (!file.Open(path, FileHandle::kRead)) return {};

  base::MD5Context context;
  base::MD5Init(&context);
  // An offset no file can reach hashes nothing; a failed seek must not read from the start.
  const bool positioned =
      offset <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
      file.Seek(static_cast<int64_t>(offset), FileHandle::kBegin) == static_cast<int64_t>(offset);
  if (positioned) {
    std::vector<char> piece(kMd5PieceSize);
    uint64_t left = length;
    while (left > 0) {
      const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(left, kMd5PieceSize));
      // A short read means end of file or an error; the bytes that were read are still hashed, and
      // then the loop stops.
      const uint32_t got = file.Read(piece.data(), wanted);
      base::MD5Update(&context, std::string_view(piece.data(), got));
      left -= got;
      if (got < wanted) break;
    }
  }
  base::MD5Digest digest;
  base::MD5Final(&digest, &context);
  return base::MD5DigestToBase16(digest);
}

std::wstring unicode_escape_to_string(const std::string& text) {
  std::u16string units;
  std::size_t plainStart = 0;
  std::size_t i = 0;
  const auto flushPlain = [&](std::size_t end) {
    units += base::UTF8ToUTF16(std::string_view(text).substr(plainStart, end - plainStart));
  };
  while (i < text.size()) {
    // A backslash not followed by 'u' is ordinary text and stays in the current plain run.
    if (text[i] != '\\' || i + 1 >= text.size() || text[i + 1] != 'u') {
      ++i;
      continue;
    }
    flushPlain(i);
    if (text.size() - i < 6) return base::UTF16ToWide(units);
    unsigned value = 0;
    for (std::size_t k = i + 2; k < i + 6 && IsHexDigit(text[k]); ++k)
      value = value * 16 + HexValue(text[k]);
    units.push_back(static_cast<char16_t>(value));
    i += 6;
    plainStart = i;
  }
  flushPlain(text.size());
  return base::UTF16ToWide(units);
}

// An empty tag has no invalid character, since all_of over an empty range is true.
bool has_invalid_char_in_upload_tag(const std::wstring& tag) {
  return !std::all_of(tag.begin(), tag.end(), IsValidTagChar);
}

// Replaces each invalid character one for one, so the tag keeps its length.
void replace_invalid_char_in_upload_tag(std::wstring& tag, wchar_t replacement) {
  std::replace_if(
      tag.begin(), tag.end(), [](wchar_t c) { return !IsValidTagChar(c); }, replacement);
}

// The search starts at the parent, so `control` itself is never returned even when its class
// matches. The nearest matching ancestor wins, compared exactly and with case.
DuiLib::CControlUI* find_parent_control_by_class(DuiLib::CControlUI* control,
                                                 const wchar_t* className) {
  if (!control || !className) return nullptr;
  for (DuiLib::CControlUI* parent = control->GetParent(); parent; parent = parent->GetParent()) {
    if (std::wcscmp(parent->GetClass(), className) == 0) return parent;
  }
  return nullptr;
}
