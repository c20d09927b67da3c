/*
 * Parses skin value text: comma- or space-separated integers for rectangles and sizes, "true" for
 * flags, and image descriptions that are either a bare file name or a series of key='value' pairs
 * filling a TDrawInfo.
 */
#include "platform/skindo/core/draw_info.h"

#include <cwchar>
#include <vector>

namespace DuiLib {

namespace {

// Reads decimal integers separated by spaces or commas, stopping at the first text that is not a
// number: "1, 2,x,4" gives 1 and 2, and "-3,5" gives -3 and 5.
std::vector<long> Numbers(const std::wstring& text) {
  std::vector<long> numbers;
  const wchar_t* p = text.c_str();
  while (*p) {
    while (*p == L' ' || *p == L',') ++p;
    if (!*p) break;
    wchar_t* end = nullptr;
    const long value = std::wcstol(p, &end, 10);
    if (end == p) break;
    numbers.push_back(value);
    p = end;
  }
  return numbers;
}

}  // namespace

// Takes at most the first four numbers, in left, top, right, bottom order; further numbers are
// ignored.
RECT ParseRect(const std::wstring& text) {
  const auto n = Numbers(text);
  RECT rect;
  if (n.size() > 0) rect.left = static_cast<LONG>(n[0]);
  if (n.size() > 1) rect.top = static_cast<LONG>(n[1]);
  if (n.size() > 2) rect.right = static_cast<LONG>(n[2]);
  if (n.size() > 3) rect.bottom = static_cast<LONG>(n[3]);
  return rect;
}

// Takes the first two numbers as width and height; "400,300" gives cx 400 and cy 300.
SIZE ParseSize(const std::wstring& text) {
  const auto n = Numbers(text);
  SIZE size;
  if (n.size() > 0) size.cx = static_cast<LONG>(n[0]);
  if (n.size() > 1) size.cy = static_cast<LONG>(n[1]);
  return size;
}

// Only the exact lowercase text counts; "True", "1" and "yes" are false.
bool ParseBool(const std::wstring& text) { return text == L"true"; }

TDrawInfo TDrawInfo::Parse(const std::wstring& description) {
  TDrawInfo info;
  // Without any '=' the whole text is the file name, spaces included.
  if (description.find(L'=') == std::wstring::npos) {
    info.file = description;
    return info;
  }
  size_t i = 0;
  const size_t n = description.size();
  // Each round reads a key, an '=' and a value that is either quoted with ' or " or ended by the
  // next space. Example: "file='a.png' source='0,0,16,16'" sets file to a.png and source to
  // 0,0,16,16, with hasSource set.
  while (i < n) {
    while (i < n && (description[i] == L' ' || description[i] == L'\t')) ++i;
    const size_t key_start = i;
    while (i < n && description[i] != L'=' && description[i] != L' ') ++i;
    const std::wstring key = description.substr(key_start, i - key_start);
    while (i < n && description[i] == L' ') ++i;
    // A key without '=' ends parsing; pairs already read are kept.
    if (i >= n || description[i] != L'=') break;
    ++i;
    while (i < n && description[i] == L' ') ++i;
    if (i >= n) break;
    std::wstring value;
    const wchar_t quote = description[i];
    if (quote == L'\'' || quote == L'"') {
      // An unclosed quote takes the rest of the text as the value.
      const size_t end = description.find(quote, i + 1);
      value =
          description.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
      i = end == std::wstring::npos ? n : end + 1;
    } else {
      const size_t end = description.find(L' ', i);
      value = description.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
      i = end == std::wstring::npos ? n : end;
    }
    // Unknown keys are skipped; a key given twice keeps its last value.
    if (key == L"file" || key == L"res") {
      info.file = value;
    } else if (key == L"source") {
      info.source = ParseRect(value);
      info.hasSource = true;
    } else if (key == L"dest") {
      info.dest = ParseRect(value);
      info.hasDest = true;
    } else if (key == L"corner") {
      info.corner = ParseRect(value);
    } else if (key == L"fade") {
      info.fade = static_cast<BYTE>(std::wcstol(value.c_str(), nullptr, 10));
    } else if (key == L"hole") {
      info.hole = ParseBool(value);
    } else if (key == L"xtiled") {
      info.xtiled = ParseBool(value);
    } else if (key == L"ytiled") {
      info.ytiled = ParseBool(value);
    }
  }
  return info;
}

}  // namespace DuiLib
